// The engine's state, its construction, the screen refresh and the presets file.

#include "engine/WallpaperManager.h"

#include "displays/DisplayLayout.h"
#include "displays/DisplaySetup.h"
#include "engine/DesktopCallGate.h"
#include "model/AppSettings.h"
#include "model/DefaultWallpapers.h"
#include "model/LegacyDataMigration.h"
#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "platform/desktop/ColorSchemeWatch.h"
#include "platform/desktop/SwayEventWatch.h"
#include "platform/desktop/Workspace.h"
#include "platform/formats/Uuid.h"
#include "platform/screens/DisplayServices.h"
#include "platform/screens/ScreenListDisplayServices.h"
#include "platform/screens/SysfsPortRegistry.h"
#include "platform/session/PlatformDisplayServices.h"
#include "platform/session/PlatformScreenSource.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"
#include "platform/system/SessionBus.h"
#include "platform/system/Translations.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerRun.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QMap>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace lunessa {

namespace {

// The union of rectangles as the platform forms it: the null rectangle
// (absent) is the neutral element, while a rectangle of zero size still counts.
std::optional<QRectF> unite(const std::optional<QRectF>& a, const QRectF& b)
{
    // The first rectangle is normalized like the later ones, so the accumulated value fed back in
    // as `a` has ordered edges.
    if (!a)
        return b.normalized();
    // The edges are compared directly because QRectF::united() would drop a null rectangle. (0, 0,
    // 1920x1080) and (1920, -200, 1080x1920) give left 0, top -200, right 3000 and bottom 1720, so
    // the result is (0, -200, 3000x1920).
    const QRectF n = b.normalized();
    const double left = std::min(a->left(), n.left());
    const double top = std::min(a->top(), n.top());
    const double right = std::max(a->right(), n.right());
    const double bottom = std::max(a->bottom(), n.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

// Exact comparison, two absent (null) rectangles being equal.
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b)
{
    if (!a || !b)
        return !a && !b;
    // QRectF's own == compares with a tolerance, so a very small move of a screen could pass as no
    // change; the plain numbers are compared instead.
    return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height();
}

// Returns true only after storing a different value. The setters signal on that result, so a slot
// already reads the new value and setting an equal one stays silent.
template <typename T>
bool assignIfChanged(T& stored, const T& value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

// ---- Services ----

WallpaperManager::Services WallpaperManager::Services::platform()
{
    Services services;
    auto screens = std::make_shared<PlatformScreenSource>();
    services.screens = screens;
    DesktopPictureSetter::Context context;
    context.platformName = QGuiApplication::platformName();
    // The desktop call runs on a worker, and Qt's screen list belongs to the
    // GUI thread: the backends read a copy taken there at every change.
    struct Snapshot {
        QMutex mutex;
        QList<ScreenInfo> screens;
    };
    // Both lambdas below hold the snapshot by shared pointer, so it stays alive for the desktop
    // backend after this function has returned.
    auto snapshot = std::make_shared<Snapshot>();
    // The connection made below is kept by the screen source itself. A strong pointer in its
    // lambda would make the source own itself and never be destroyed.
    std::weak_ptr<ScreenSource> weakScreens = screens;
    const auto takeSnapshot = [snapshot, weakScreens] {
        const auto source = weakScreens.lock();
        QList<ScreenInfo> list = source ? source->screens() : QList<ScreenInfo>();
        // The list is built before the lock is taken, so a worker reading the snapshot waits for a
        // move at most, not for a query of the screens.
        const QMutexLocker lock(&snapshot->mutex);
        snapshot->screens = std::move(list);
    };
    // The signal reports later changes only; without this first copy the backends would see no
    // screens until one is plugged in or changed.
    takeSnapshot();
    QObject::connect(screens.get(), &ScreenSource::screensChanged, screens.get(), takeSnapshot);
    context.screens = [snapshot] {
        const QMutexLocker lock(&snapshot->mutex);
        return snapshot->screens;
    };
    services.desktop = DesktopPictureSetter::create(context);
    // On other backends pictureResets stays null, which the engine takes as a desktop that keeps
    // its pictures.
    if (services.desktop->backendName() == QLatin1String("sway"))
        services.pictureResets = std::make_shared<SwayEventWatch>(context.environment.value(QStringLiteral("SWAYSOCK")));
    // The session bus is looked up inside the lambda, so nothing connects to it while the services
    // are being put together.
    services.colorScheme = std::make_shared<ColorSchemeWatch>(ColorSchemeWatch::StartLater{}, [] {
        return sessionBusAnnounced() ? QDBusConnection::sessionBus() : QDBusConnection(QString());
    });
    services.workspace = std::make_shared<SystemWorkspace>();
    services.displayServices = createPlatformDisplayServices(*screens);
    services.ports = std::make_shared<SysfsPortRegistry>();
    // The search answers with an empty string when it finds nothing; the engine expects an absent
    // value for that.
    services.findLegacyLibrary = []() -> std::optional<QString> {
        const QString folder = LegacyDataMigration::findLegacyLibrary(PresetStore::defaultDirectory());
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    // QRectF::isNull() is true when width and height are both zero, so a canvas of (0, 0, 0, 0) is
    // handed on as no canvas at all, just like the default rectangle installDefaultWallpapers()
    // passes when there are no screens.
    services.installStarterWallpapers = [](const QString& folder, const QRectF& canvas) {
        return DefaultWallpapers::install(folder, QString::fromLatin1(DefaultWallpapers::kBundle),
                                          canvas.isNull() ? std::nullopt : std::optional<QRectF>(canvas));
    };
    return services;
}

// ---- Construction ----

WallpaperManager::WallpaperManager(Services services, const std::optional<PresetStore>& store, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_desktopCalls(std::make_shared<DesktopCallGate>())
    , m_store(store.value_or(PresetStore(PresetStore::defaultDirectory())))
    , m_usesDefaultLibrary(!store.has_value())
{
    // A precondition for the caller: the screen source is dereferenced below without another test,
    // and Q_ASSERT does nothing in builds that turn assertions off.
    Q_ASSERT(m_services.screens && m_services.desktop);
    if (!m_services.displayServices)
        m_services.displayServices = std::make_shared<ScreenListDisplayServices>(*m_services.screens);
    if (m_services.findLegacyLibrary)
        m_legacyLibraryPath = m_services.findLegacyLibrary();

    // Comes before the rest because the starter wallpapers are sized for m_totalCanvas and the
    // display setup key is made from m_connectedScreens, both of which are filled here.
    refreshScreens();

    // Has to be asked before loading, since loading moves a corrupt file aside. Asked afterwards,
    // a damaged library would look like a first run and be given the starter wallpapers.
    const bool hadPresetsFile = QFileInfo::exists(m_store.filePath());
    const bool loaded = loadPresets();
    // loadPresets() also succeeds when there is no file, so both conditions are needed to say that
    // a presets file was really read.
    findInterruptedWork(loaded && hadPresetsFile);
    if (loaded)
        cleanupRenderFolders();
    // Connecting only after the load loses nothing, because m_leftoverNamesStale starts out true.
    connect(this, &WallpaperManager::presetsChanged, this, [this] { m_leftoverNamesStale = true; });

    if (m_usesDefaultLibrary) {
        // Sets m_needsLegacyImport, which the next condition reads: the starter wallpapers are
        // held back while an earlier library waits to be imported.
        refreshLegacyState();
        if (!hadPresetsFile && !m_needsLegacyImport)
            installDefaultWallpapers();
    }

    // Uses the plain setter, since setActivePreset() would store the value again and record it for
    // the current displays. The id is taken whether or not a loaded preset carries it.
    if (const std::optional<DefaultsValue> stored = defaults().object(QLatin1String(activePresetKey))) {
        if (const std::optional<QString> text = stored->toString())
            setActivePresetIdValue(parseUuid(*text));
    }

    // The settings file may name any path: only pictures rendered into the
    // library's own folders are taken, and nothing else is ever looked at.
    m_desktopPictures = DesktopPictureRecord::read(defaults());
    m_desktopPictures.removeIf([this](const QHash<quint32, RecordedPicture>::iterator it) {
        return !DesktopPictureRecord::isRenderedPicture(it->file, m_store.directory());
    });

    setLastDisplaySetupKey(currentDisplaySetup().key());
}

// The flag is a shared atomic, so a worker that holds it can still read it after the engine's
// members are gone.
WallpaperManager::~WallpaperManager()
{
    // A batch of leftovers under way stops at its next item.
    m_leftoverStop->store(true);
}

Clock& WallpaperManager::clock() const
{
    return m_services.clock ? *m_services.clock : systemClock();
}

AppSettings& WallpaperManager::settings()
{
    return m_services.settings ? *m_services.settings : AppSettings::shared();
}

// An explicitly given store wins, then the one behind the given settings, then the standard one.
// An engine built on its own settings object thus keeps its active preset beside those settings
// and not in the user's store.
UserDefaults& WallpaperManager::defaults()
{
    if (m_services.defaults)
        return *m_services.defaults;
    if (m_services.settings && m_services.settings->defaults())
        return *m_services.settings->defaults();
    return *UserDefaults::standard();
}

// ---- Setters ----

void WallpaperManager::setConnectedScreens(const QList<DisplayInfo>& value)
{
    // Every refresh replaces the list and announces it, equal or not.
    m_connectedScreens = value;
    Q_EMIT connectedScreensChanged();
}

// A new engine holds (0, 0, 0, 0), which is not the same as absent, so a first refresh without any
// screen still signals a change.
void WallpaperManager::setTotalCanvas(const std::optional<QRectF>& value)
{
    if (sameRect(m_totalCanvas, value))
        return;
    m_totalCanvas = value;
    Q_EMIT totalCanvasChanged();
}

void WallpaperManager::setPreviewBounds(const std::optional<QRectF>& value)
{
    if (sameRect(m_previewBounds, value))
        return;
    m_previewBounds = value;
    Q_EMIT previewBoundsChanged();
}

// The signal also marks the names in use by presets as stale for the leftover removal, so changing
// m_presets directly would leave that check working from old names.
void WallpaperManager::setPresets(const QList<SavedPreset>& value)
{
    if (assignIfChanged(m_presets, value))
        Q_EMIT presetsChanged();
}

void WallpaperManager::setLastError(const std::optional<QString>& value)
{
    // Cleared even when the sentence stays the same, since the same sentence can come from a new
    // failure. Code that has a detail must therefore assign it after this call, as the presets
    // writes below do.
    m_lastErrorDetail.reset();
    if (assignIfChanged(m_lastError, value))
        Q_EMIT lastErrorChanged();
}

void WallpaperManager::setActivePresetIdValue(const std::optional<QUuid>& value)
{
    if (assignIfChanged(m_activePresetId, value))
        Q_EMIT activePresetIdChanged();
}

void WallpaperManager::setNeedsLegacyImport(bool value)
{
    if (assignIfChanged(m_needsLegacyImport, value))
        Q_EMIT needsLegacyImportChanged();
}

void WallpaperManager::setCanOfferLegacyImport(bool value)
{
    if (assignIfChanged(m_canOfferLegacyImport, value))
        Q_EMIT canOfferLegacyImportChanged();
}

void WallpaperManager::setCanRemoveLegacyLibrary(bool value)
{
    if (assignIfChanged(m_canRemoveLegacyLibrary, value))
        Q_EMIT canRemoveLegacyLibraryChanged();
}

void WallpaperManager::setHasDismissedLegacyImport(bool value)
{
    if (assignIfChanged(m_hasDismissedLegacyImport, value))
        Q_EMIT hasDismissedLegacyImportChanged();
}

void WallpaperManager::setIsApplying(bool value)
{
    // Counts only the step from false to true, so setting true twice is one apply. The count rises
    // before the signal goes out, so slots already see the new apply in it.
    if (value && !m_isApplying)
        ++m_desktopCalls->appliesBegun;
    if (assignIfChanged(m_isApplying, value))
        Q_EMIT isApplyingChanged();
}

void WallpaperManager::setLastDisplaySetupKey(const std::optional<QString>& value)
{
    if (assignIfChanged(m_lastDisplaySetupKey, value))
        Q_EMIT lastDisplaySetupKeyChanged();
}

// Shared pointers compare by identity, so another handle in the same state is still a change.
// Replacing a handle does not cancel the old one; that is up to the caller.
void WallpaperManager::setDisplayWatch(const TaskHandlePtr& value)
{
    if (assignIfChanged(m_displayWatch, value))
        Q_EMIT displayWatchChanged();
}

void WallpaperManager::setPendingSetupCheck(const TaskHandlePtr& value)
{
    if (assignIfChanged(m_pendingSetupCheck, value))
        Q_EMIT pendingSetupCheckChanged();
}

void WallpaperManager::setLastPortLayoutKey(const std::optional<QString>& value)
{
    if (assignIfChanged(m_lastPortLayoutKey, value))
        Q_EMIT lastPortLayoutKeyChanged();
}

void WallpaperManager::setNeedsRenderAfterArranging(bool value)
{
    if (assignIfChanged(m_needsRenderAfterArranging, value))
        Q_EMIT needsRenderAfterArrangingChanged();
}

void WallpaperManager::setImportNotice(const std::optional<QString>& value)
{
    if (assignIfChanged(m_importNotice, value))
        Q_EMIT importNoticeChanged();
}

// ---- Screens ----

void WallpaperManager::refreshScreens()
{
    AppSettings& appSettings = settings();
    // The list is read once and used in both passes below, so index i means the same screen in
    // frames, bezels and infos.
    const QList<ScreenInfo> screens = m_services.screens->screens();

    QList<QRectF> frames;
    QList<Bezel> bezels;
    for (const ScreenInfo& screen : screens) {
        // The bezel is looked up by display ID and the layout needs the plain frame, so a first
        // DisplayInfo without shift or bezel is made just to read these two.
        const DisplayInfo provisional(screen, std::nullopt, Bezel{});
        frames.append(provisional.frame);
        bezels.append(appSettings.bezel(provisional.displayID));
    }
    // How far a screen moves depends on its neighbours' bezels, so all frames go in together
    // before any final DisplayInfo can be built.
    const QList<QRectF> shifted = DisplayLayout::applyingBezels(frames, bezels);

    QList<DisplayInfo> infos;
    // Limits the loops to the shortest list, so that a layout result of another length could not
    // be read past its end.
    const qsizetype count = std::min({screens.size(), shifted.size(), bezels.size()});
    for (qsizetype i = 0; i < count; ++i)
        infos.append(DisplayInfo(screens[i], shifted[i], bezels[i]));
    // connectedScreensChanged goes out before the canvas and the preview are replaced, so a slot
    // called directly from it still reads the previous totalCanvas and previewBounds.
    setConnectedScreens(infos);

    std::optional<QRectF> canvas;
    // The canvas spans the shifted frames without their outer bezels; the preview below adds
    // those. With no screens it stays absent.
    for (qsizetype i = 0; i < count; ++i)
        canvas = unite(canvas, shifted[i]);
    setTotalCanvas(canvas);

    std::optional<QRectF> preview;
    for (const DisplayInfo& info : infos) {
        // Normalized first, so that the adjustment grows the frame outward on each side. A frame
        // of (0, 0, 1920x1080) with bezels of 10 and 15 becomes (-10, -15, 1940x1110).
        const QRectF f = info.frame.normalized();
        preview = unite(preview, f.adjusted(-info.bezel.horizontal, -info.bezel.vertical, info.bezel.horizontal,
                                            info.bezel.vertical));
    }
    setPreviewBounds(preview);
}

DisplaySetup WallpaperManager::currentDisplaySetup() const
{
    // The map sorts by display ID, so the order in which the screens are reported does not matter.
    // When two screens share an ID, the first one's name is kept.
    QMap<DisplayID, QString> names;
    for (const DisplayInfo& info : m_connectedScreens) {
        if (!names.contains(info.displayID))
            names.insert(info.displayID, info.screen.localizedName);
    }
    return DisplaySetup(names, *m_services.displayServices);
}

// ---- Library folder and presets file ----

QString WallpaperManager::libraryDirectory() const
{
    QString folder = m_store.directory();
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder;
}

void WallpaperManager::installDefaultWallpapers()
{
    // Runs before the check for an installer, so the library folder gets created even when there
    // are no starter wallpapers to copy.
    const QString folder = libraryDirectory();
    if (!m_services.installStarterWallpapers)
        return;
    const QList<SavedPreset> added =
        m_services.installStarterWallpapers(folder, m_totalCanvas.value_or(QRectF()));
    if (added.isEmpty())
        return;
    // The starters are added behind what is already listed. If the write then fails,
    // writePresets() takes them out again and sets the error itself, so its result needs no
    // handling here.
    setPresets(m_presets + added);
    writePresets();
}

namespace {

// The writes of one presets file land in the order they were asked for,
// without the GUI thread ever waiting for one queued on a worker: each write
// takes the lock only while it writes, and one that finds a later write
// already landed leaves the file alone.
struct PresetWriteOrder {
    // The mutex guards both the file and `landed`. `asked` is atomic because tickets are drawn
    // without the lock, so asking for a write does not wait for one in progress.
    std::mutex mutex;
    std::atomic<quint64> asked{0};
    quint64 landed = 0;
};

// The table is shared by the whole process and keyed by folder, so two engines on the same library
// also keep their writes in order.
std::shared_ptr<PresetWriteOrder> presetWriteOrder(const QString& folder)
{
    static std::mutex guard;
    static QHash<QString, std::shared_ptr<PresetWriteOrder>> orders;
    const std::lock_guard lock(guard);
    std::shared_ptr<PresetWriteOrder>& order = orders[folder];
    if (!order)
        order = std::make_shared<PresetWriteOrder>();
    return order;
}

} // namespace

QString WallpaperManager::presetsWriteFailure(const QString& why)
{
    return tr("The list of your wallpapers can't be written (%1).").arg(why);
}

QString WallpaperManager::libraryFullDetail()
{
    return tr("Your library is full: it holds about 45,000 wallpapers of one picture, or 2,800 of sixteen pictures "
              "(more when their names are short). Delete some wallpapers to make room.");
}

QString WallpaperManager::libraryFullSentence(const QList<SavedPreset>& refused) const
{
    // What the refused list adds to or changes in the list the file holds.
    QHash<QUuid, qsizetype> stored;
    // Indexes the stored list by id, so each refused preset is matched with one lookup. A removed
    // preset is not looked for; such a change ends at the general sentence.
    stored.reserve(m_storedPresets.size());
    for (qsizetype i = 0; i < m_storedPresets.size(); ++i)
        stored.insert(m_storedPresets[i].id, i);
    QList<const SavedPreset*> added;
    QList<qsizetype> changed;
    for (const SavedPreset& preset : refused) {
        const auto found = stored.constFind(preset.id);
        if (found == stored.cend())
            added.append(&preset);
        else if (!(m_storedPresets[*found] == preset))
            changed.append(*found);
    }
    // Additions are reported before changes: with one new preset and two edited ones, only the new
    // one is named.
    if (added.size() == 1)
        return tr("“%1” couldn't be added because your library is full.").arg(added.first()->name);
    // The qualified name reaches the free function that takes a count for %n; the class's own tr()
    // takes a disambiguation text as its second argument.
    if (added.size() > 1)
        return lunessa::tr("%n wallpapers couldn't be added because your library is full.", int(added.size()));
    if (changed.size() == 1) {
        const SavedPreset& before = m_storedPresets[changed.first()];
        const auto now
            = std::find_if(refused.begin(), refused.end(), [&](const SavedPreset& p) { return p.id == before.id; });
        // A pure rename is found by putting the new name on the old preset and comparing the
        // whole. “Lake” becoming “Sea” with all else equal is a rename; with another scale as
        // well, it is reported as changes to “Lake”.
        SavedPreset renamed = before;
        if (now != refused.end())
            renamed.name = now->name;
        if (now != refused.end() && now->name != before.name && renamed == *now)
            return tr("“%1” couldn't be renamed because your library is full.").arg(before.name);
        return tr("The changes to “%1” couldn't be saved because your library is full.").arg(before.name);
    }
    // Left for a list that adds nothing and changes either no preset or several.
    return tr("That change couldn't be saved because your library is full.");
}

void WallpaperManager::refuseOversizedPresets(const QList<SavedPreset>& refused, const QString& why)
{
    qCWarning(lcWallpaper).noquote() << QStringLiteral("Writing presets file refused: %1").arg(why);
    setLastError(libraryFullSentence(refused));
    m_lastErrorDetail = libraryFullDetail();
}

bool WallpaperManager::writePresets()
{
    return writePresets(OversizedList::refused);
}

bool WallpaperManager::writePresets(OversizedList oversized)
{
    const std::shared_ptr<PresetWriteOrder> order = presetWriteOrder(libraryDirectory());
    // Drawn before the lock, so tickets follow the order of asking. If a worker's write 4 is still
    // queued when this one takes 5 and lands, the worker finds 5 above its own 4 and skips its
    // outdated list.
    const quint64 ticket = ++order->asked;
    // Counted even when the write is refused below, so that a failed worker write waiting for its
    // outcome notices this one and takes its result.
    ++m_presetWrites;
    QString failure;
    if (m_presetsWriteBlocked) {
        // The file on disk could not be read in this run; replacing it could
        // throw away presets we never saw.
        failure = QStringLiteral("the presets file could not be read, so it is left as it is");
    } else {
        try {
            // A write that a worker has begun lands first; one still queued
            // finds this one landed and leaves the file alone.
            const std::lock_guard lock(order->mutex);
            m_store.save(m_presets);
            // Set only after save() has returned. A write that threw does not count as landed, so
            // an earlier one still in the queue may go ahead.
            order->landed = ticket;
            m_storedPresets = m_presets;
            // A finished future stands in for a worker's, so writePresetsOffThread() can await
            // whichever write came last without knowing how it was made.
            m_presetWrite = QtFuture::makeReadyFuture(PresetWriteOutcome());
            return true;
        } catch (const PresetListTooLarge& tooLarge) {
            // Nothing was written: the file and the list stay as they were.
            m_presetWrite = QtFuture::makeReadyFuture(PresetWriteOutcome{QString::fromUtf8(tooLarge.what()), true});
            if (oversized == OversizedList::keptInMemory) {
                qCInfo(lcWallpaper).noquote() << QStringLiteral("The presets file stays in its older form: %1")
                                                     .arg(QString::fromUtf8(tooLarge.what()));
                return false;
            }
            // Has to come before the list is put back: it is given m_presets by reference and
            // finds the change by comparing with m_storedPresets. After the next line the two
            // would be equal and nothing could be named.
            refuseOversizedPresets(m_presets, QString::fromUtf8(tooLarge.what()));
            setPresets(m_storedPresets);
            return false;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    // An earlier write still waiting for its outcome takes this one's.
    m_presetWrite = QtFuture::makeReadyFuture(PresetWriteOutcome{failure, false});
    qCWarning(lcWallpaper).noquote() << QStringLiteral("Writing presets file failed: %1").arg(failure);
    // After a load that could not read the file, m_storedPresets is empty, so the shown list
    // becomes empty again too.
    setPresets(m_storedPresets);
    setLastError(tr("Your presets couldn't be saved."));
    m_lastErrorDetail = presetsWriteFailure(failure);
    return false;
}

QCoro::Task<bool> WallpaperManager::writePresetsOffThread()
{
    const std::shared_ptr<PresetWriteOrder> order = presetWriteOrder(libraryDirectory());
    if (m_presetsWriteBlocked)
        co_return writePresets(); // refuses and explains, without touching the disk
    // Lives in the coroutine's frame, so the work counts as pending until the coroutine has
    // finished, including everything after the wait.
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("writing the presets file"));
    // The serial counts this engine's writes and tells later whether this is still its newest one;
    // the ticket orders writes to the folder, whichever engine asks for them.
    const quint64 serial = ++m_presetWrites;
    const quint64 ticket = ++order->asked;
    // Copies taken on the GUI thread: the worker must not touch the engine, and the list compared
    // and stored after the wait has to be the one that was written, not what m_presets has become.
    const QList<SavedPreset> presets = m_presets;
    const PresetStore store = m_store;
    // The engine can be destroyed while this is suspended, so members may be used after a co_await
    // only once this pointer has been tested.
    QPointer<WallpaperManager> self(this);
    m_presetWrite = runOnWorker([store, presets, order, ticket]() -> PresetWriteOutcome {
        const std::lock_guard lock(order->mutex);
        if (order->landed > ticket)
            return {};  // a later write has landed: these presets are out of date
        workerCheckpoint("presets-write");
        try {
            store.save(presets);
            order->landed = ticket;
            return {};
        } catch (const PresetListTooLarge& tooLarge) {
            return {QString::fromUtf8(tooLarge.what()), true};
        } catch (const std::exception& error) {
            return {QString::fromUtf8(error.what()), false};
        }
    });
    // A local copy, because m_presetWrite can be replaced by a newer write while this one is
    // awaited.
    QFuture<PresetWriteOutcome> writing = m_presetWrite;
    PresetWriteOutcome outcome = co_await writing;
    // A failed write that a later one follows is not the last word: the later
    // write holds this one's list and any change after it, so its outcome is
    // this one's too (a preset it kept is not reported as unsaved).
    quint64 answered = serial;
    // If write 3 fails while 4 has been asked for, 4's outcome is awaited; if that fails too and 5
    // has come meanwhile, the loop goes on to 5. `answered` is taken before the wait, so a write
    // asked for during it brings another round. It ends with a success or when no newer write
    // exists.
    while (self && !outcome.failure.isEmpty() && answered != m_presetWrites) {
        answered = m_presetWrites;
        QFuture<PresetWriteOutcome> later = m_presetWrite;
        outcome = co_await later;
    }
    // With the engine gone there is no list to put back and no error to show; only the result is
    // returned.
    if (!self)
        co_return outcome.failure.isEmpty();
    if (outcome.failure.isEmpty()) {
        // A later write has the last word on what the file holds.
        if (serial == m_presetWrites)
            m_storedPresets = presets;
        co_return true;
    }
    if (outcome.tooLarge) {
        // Given the list this write was asked with, since m_presets may have changed during the
        // wait.
        refuseOversizedPresets(presets, outcome.failure);
    } else {
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Writing presets file failed: %1").arg(outcome.failure);
        setLastError(tr("Your presets couldn't be saved."));
        m_lastErrorDetail = presetsWriteFailure(outcome.failure);
    }
    // Once a newer write has been asked for, putting the list back is left to that write; doing it
    // here could undo a change it is about to save.
    if (serial == m_presetWrites)
        setPresets(m_storedPresets);
    co_return false;
}

bool WallpaperManager::loadPresets()
{
    std::optional<PresetStore::Loaded> loaded;
    try {
        // Two kinds of failure are told apart: LoadError means the file was moved aside under a
        // backup name, any other exception that it is still in its place but could not be read.
        loaded = m_store.load();
    } catch (const PresetStore::LoadError& corrupted) {
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Presets file corrupt, moved to %1: %2")
                                                .arg(corrupted.backupName(), corrupted.underlying());
        setPresets({});
        m_storedPresets = {};
        setLastError(tr("Your presets couldn't be loaded. A backup was saved as %1.").arg(corrupted.backupName()));
        markPresetsMovedAside(corrupted.backupName());
        // The file is now the backup; a new presets file may be written.
        m_presetsWriteBlocked = false;
        return false;
    } catch (const std::exception& error) {
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Reading presets file failed: %1").arg(QString::fromUtf8(error.what()));
        setPresets({});
        m_storedPresets = {};
        setLastError(tr("Your presets couldn't be loaded."));
        // The file may still hold good presets, so both ways of writing refuse until a later load
        // succeeds.
        m_presetsWriteBlocked = true;
        return false;
    }
    m_presetsWriteBlocked = false;
    // Set before the rewrite below, because a failed write puts the shown list back to
    // m_storedPresets; left empty, it would make the presets just loaded disappear.
    m_storedPresets = loaded ? loaded->presets : QList<SavedPreset>();
    if (!loaded)
        return true;
    setPresets(loaded->presets);
    // A file of the older form that would grow past what a start reads is
    // left as it is: it loads as it stands, every time.
    if (loaded->needsRewrite)
        writePresets(OversizedList::keptInMemory);
    // True even when the rewrite failed, since the presets themselves were read.
    return true;
}

} // namespace lunessa
