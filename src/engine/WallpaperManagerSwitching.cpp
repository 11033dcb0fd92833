// What the desktop is handed of a time-based or light/dark render, and the
// switching of those pictures on desktops that do not switch them themselves.

#include "engine/WallpaperManager.h"

#include "engine/DesktopCallGate.h"
#include "engine/DynamicRendering.h"
#include "engine/PictureSwitcher.h"
#include "model/LibraryFileNames.h"
#include "model/WallpaperFilenames.h"
#include "platform/desktop/ColorSchemeWatch.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"
#include "platform/system/RegularFile.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace lunessa {

// Chooses the picture file each display is given from a render, and keeps schedules and light/dark
// pairs going on desktops that don't follow them. After an apply, followPictures records what was
// set and hands the rest to the PictureSwitcher, which calls back into switchPictures; that sets
// files on a worker, through a gate that notices applies. m_desktopPictures keeps each display's
// last file with the desktop session it was set in. From it startPictureSwitching resumes after a
// start, and restoreDesktopPictures sets pictures the desktop dropped. Without a colour scheme
// service, dark is not preferred.
bool WallpaperManager::prefersDark() const
{
    return m_services.colorScheme && m_services.colorScheme->prefersDark();
}

void WallpaperManager::startColorSchemeWatch()
{
    if (m_services.colorScheme)
        m_services.colorScheme->start();
}

PictureSwitcher& WallpaperManager::pictureSwitcher()
{
    // Made on first use. The other methods test m_switcher themselves instead of calling this, so
    // that asking what is followed doesn't create a switcher.
    if (!m_switcher) {
        m_switcher = new PictureSwitcher(clock(), m_services.colorScheme.get(),
                                         [this](QHash<quint32, QString> files) { return switchPictures(std::move(files)); },
                                         this);
    }
    return *m_switcher;
}

// Starts from the plain file and then narrows it. A schedule replaces the file with the picture
// for the current time, and the whole schedule goes along only if the desktop follows it by
// itself. For a light/dark render, a desktop that follows the appearance gets both files, and
// another gets the one that fits the scheme now.
DesktopPictureRequest WallpaperManager::desktopRequest(const DisplayInfo& display, const RenderResult& result,
                                                       const DesktopPictureOptions& options) const
{
    const DesktopPictureSetter& desktop = *m_services.desktop;
    DesktopPictureRequest request;
    request.screen = display.screen;
    request.file = result.file;
    request.options = options;
    if (!result.schedule.isEmpty()) {
        request.file = PictureSwitcher::pictureAt(result.schedule, clock().now());
        if (desktop.followsSchedule())
            request.schedule = result.schedule;
    }
    if (!result.darkFile.isEmpty()) {
        if (desktop.followsAppearance())
            request.darkFile = result.darkFile;
        else if (prefersDark())
            request.file = result.darkFile;
    }
    return request;
}

// Rebuilds the complete list of followed displays after an apply, because follow is given all of
// them at once: displays the apply didn't set keep their entry, and those it did set get a new one
// or none.
void WallpaperManager::followPictures(const RenderResults& results, const QSet<quint32>& succeeded)
{
    const DesktopPictureSetter& desktop = *m_services.desktop;
    QList<PictureSwitcher::DisplayPictures> displays;
    QHash<quint32, QString> shown;
    // A display the apply did not set still shows what it showed: what was
    // followed there goes on being followed.
    if (m_switcher) {
        for (const PictureSwitcher::DisplayPictures& before : m_switcher->displays()) {
            if (succeeded.contains(before.displayID))
                continue;
            displays.append(before);
            // The picture shown is carried over where it is known; a display without an entry
            // stays without one.
            if (const auto was = m_switcher->shown().constFind(before.displayID); was != m_switcher->shown().constEnd())
                shown.insert(before.displayID, *was);
        }
    }
    // Holds every display the apply set, still pictures included, for the record. The displays
    // list holds only those the engine has to switch itself.
    QHash<quint32, QString> set;
    for (const DisplayInfo& info : std::as_const(m_connectedScreens)) {
        const auto found = results.constFind(info.displayID);
        if (!succeeded.contains(info.displayID) || found == results.constEnd() || !found->ok())
            continue;
        // The options are left empty because only the file is wanted, and they have no part in
        // choosing it.
        set.insert(info.displayID, desktopRequest(info, *found, {}).file);
        PictureSwitcher::DisplayPictures pictures;
        pictures.displayID = info.displayID;
        if (!found->schedule.isEmpty() && !desktop.followsSchedule()) {
            pictures.schedule = found->schedule;
        } else if (!found->darkFile.isEmpty() && !desktop.followsAppearance()) {
            pictures.light = found->file;
            pictures.dark = found->darkFile;
        } else {
            // A still picture, or one the desktop switches by itself: recorded above, but not
            // followed.
            continue;
        }
        displays.append(pictures);
        shown.insert(info.displayID, desktopRequest(info, *found, {}).file);
    }
    // Comes before the early return, so that an apply of still pictures is recorded too.
    recordDesktopPictures(set);
    if (displays.isEmpty()) {
        if (m_switcher)
            m_switcher->stop();
        return;
    }
    pictureSwitcher().follow(displays, shown);
}

// Sets the given file on each connected display and returns the ids where that worked. Displays
// that are not connected are passed over. The result is empty when an apply is running or begins
// before the worker gets its turn.
QCoro::Task<QSet<quint32>> WallpaperManager::switchPictures(QHash<quint32, QString> files)
{
    // An apply under way sets pictures of its own and then replaces what is followed.
    if (m_isApplying)
        co_return QSet<quint32>();
    QList<DesktopPictureRequest> requests;
    QList<DisplayInfo> displays;
    for (const DisplayInfo& info : std::as_const(m_connectedScreens)) {
        const auto found = files.constFind(info.displayID);
        if (found == files.constEnd())
            continue;
        DesktopPictureRequest request;
        request.screen = info.screen;
        request.file = *found;
        // Requests and displays grow together, so one index stands for the same display in both
        // lists and in the outcomes below.
        requests.append(request);
        displays.append(info);
    }
    QSet<quint32> succeeded;
    if (requests.isEmpty())
        co_return succeeded;
    // As an apply does: the desktop call runs external commands, on a worker.
    std::shared_ptr<DesktopPictureSetter> desktop = m_services.desktop;
    // The worker holds shared pointers to the desktop and the gate, so both stay alive if the
    // engine goes away during the call.
    std::shared_ptr<DesktopCallGate> gate = m_desktopCalls;
    // Read before the work is started, so that the gate can tell whether an apply has begun since:
    // with 4 seen here and 5 by then, there is no answer.
    const quint64 appliesSeen = gate->appliesBegun.load();
    const QPointer<WallpaperManager> engine(this);
    QFuture<std::optional<QList<DesktopPictureOutcome>>> setting = runOnWorker([gate, desktop, requests, appliesSeen] { return gate->switchPictures(*desktop, requests, appliesSeen); });
    const std::optional<QList<DesktopPictureOutcome>> answer = co_await setting;
    // An apply began meanwhile: its pictures stand, and it says what is followed next.
    if (!answer)
        co_return succeeded;
    const QList<DesktopPictureOutcome>& outcomes = *answer;
    QHash<quint32, QString> set;
    for (qsizetype i = 0; i < displays.size(); ++i) {
        // A missing outcome counts as a failure: with 3 requests and 2 outcomes, the third display
        // is logged and not recorded.
        const QString error = i < outcomes.size() ? outcomes[i].error : QStringLiteral("the desktop gave no answer");
        if (error.isEmpty()) {
            succeeded.insert(displays[i].displayID);
            set.insert(displays[i].displayID, requests[i].file);
        } else
            qCWarning(lcWallpaper).noquote() << QStringLiteral("Switching the picture of %1 failed: %2")
                                                    .arg(displays[i].screen.localizedName, error);
    }
    // Up to here only locals were used after the await; the record is a member and needs the
    // engine. Only the pictures that were really set go into it.
    if (engine)
        recordDesktopPictures(set);
    co_return succeeded;
}

namespace {

// The pictures of the latest apply of a time-based or light/dark preset on
// each display, found in its render folder (only looked at: a preset never
// applied has no folder and nothing to follow). A display whose pictures are
// not all there, as regular files, is left out.
QList<PictureSwitcher::DisplayPictures> renderedPictures(const SavedPreset& preset, bool appearance,
                                                         const QString& library, const QList<DisplayInfo>& screens)
{
    const QDir folder(
        QDir(QDir(library).filePath(QLatin1String(kDynamicRenderFolderName))).filePath(uuidString(preset.id)));
    const QStringList names = folder.entryList({QStringLiteral("*.heic")}, QDir::Files);
    QList<TimeVariant> sorted = preset.timeVariants;
    // A copy is sorted, as the preset is const here. The schedule pairs the items with the picture
    // files, so both are built from this one sorted list.
    sortVariantsByTime(sorted);
    const std::vector<TimeBasedItem> items = timeBasedItems(sorted, preset.rotationMinutes);

    QList<PictureSwitcher::DisplayPictures> displays;
    for (const DisplayInfo& info : screens) {
        QString newest;
        qint64 newestStamp = 0;
        for (const QString& name : names) {
            const std::optional<qint64> stamp = WallpaperFilenames::renderTimestamp(name, QStringLiteral(".heic"));
            // Picks the latest render of this display: of the stamps 100, 300 and 200 it keeps
            // 300. The test for an empty name lets the first match in whatever its stamp is, and a
            // tie keeps the name found first.
            if (WallpaperFilenames::displayIDFromDynamicName(name) == info.displayID && stamp
                && (newest.isEmpty() || *stamp > newestStamp)) {
                newest = name;
                newestStamp = *stamp;
            }
        }
        if (newest.isEmpty())
            continue;
        const QString heic = folder.filePath(newest);
        PictureSwitcher::DisplayPictures pictures;
        pictures.displayID = info.displayID;
        QStringList files;
        if (appearance) {
            const AppearanceFiles pair = appearanceFiles(heic);
            pictures.light = pair.light;
            pictures.dark = pair.dark;
            files = {pair.light, pair.dark};
        } else {
            // One picture per time variant is expected beside the newest render.
            files = timeBasedPictures(heic, sorted.size());
            pictures.schedule = pictureSchedule(items, files);
        }
        const auto rendered = [](const QString& f) { return RegularFile::isRegular(f, RegularFile::Links::refuse); };
        // A single missing file or a link drops the whole display, so the switcher is never given
        // a schedule or pair with a gap.
        if (std::all_of(files.cbegin(), files.cend(), rendered))
            displays.append(pictures);
    }
    return displays;
}

} // namespace

// The outer optional says whether the desktop has been asked, the inner one whether it has a
// session token. The desktop is asked once and the answer kept, even when it is that there is
// none.
const std::optional<QString>& WallpaperManager::pictureSession()
{
    if (!m_pictureSession) {
        // Kept in the record as text every property-list reader takes.
        std::optional<QString> token = m_services.desktop->pictureSession();
        // Converted before it is kept, so that the token compared later has the same form as the
        // one in the record.
        if (token)
            token = DesktopPictureRecord::sessionText(*token);
        m_pictureSession = token;
    }
    return *m_pictureSession;
}

bool WallpaperManager::isRecordedPictureThere(const RecordedPicture& picture) const
{
    // Rendered there by the engine as a regular file; a FIFO, a device or a
    // link put in its place is never handed on (nor opened here).
    return DesktopPictureRecord::isRenderedPictureOnDisk(picture.file, m_store.directory())
        && RegularFile::isRegular(picture.file, RegularFile::Links::refuse);
}

// Replaces the entries of the given displays only; the others keep their picture and session. The
// whole record is then written. A desktop without a session token gets an empty session text.
void WallpaperManager::recordDesktopPictures(const QHash<quint32, QString>& files)
{
    if (files.isEmpty())
        return;
    const QString session = pictureSession().value_or(QString());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        m_desktopPictures.insert(it.key(), RecordedPicture{it.value(), session});
    DesktopPictureRecord::write(defaults(), m_desktopPictures);
}

void WallpaperManager::startPictureSwitching()
{
    if (m_pictureSwitchingStarted)
        return;
    // Set before the test below, so that a call that ends there still counts as the one start.
    m_pictureSwitchingStarted = true;
    // An apply made before this call already set what each display shows.
    if (m_appliesBegun > 0)
        return;

    // What each connected display shows as far as the record tells: the
    // picture the last run set, unless its render is gone or the desktop
    // forgot it with the session it was set in.
    const std::optional<QString> session = pictureSession();
    QHash<quint32, QString> shown;
    QHash<quint32, QString> forgotten;
    for (const DisplayInfo& info : std::as_const(m_connectedScreens)) {
        const auto recorded = m_desktopPictures.constFind(info.displayID);
        if (recorded == m_desktopPictures.constEnd() || !isRecordedPictureThere(*recorded))
            continue;
        // Without a session token, the recorded picture is taken as still showing. With one, a
        // picture recorded under "s1" while the session is now "s2" counts as forgotten and has to
        // be set again.
        if (!session || recorded->session == *session)
            shown.insert(info.displayID, recorded->file);
        else
            forgotten.insert(info.displayID, recorded->file);
    }

    const auto preset = std::find_if(m_presets.cbegin(), m_presets.cend(),
                                     [&](const SavedPreset& p) { return p.id == m_activePresetId; });
    if (preset != m_presets.cend() && preset->isDynamic && !preset->timeVariants.isEmpty()) {
        const DesktopPictureSetter& desktop = *m_services.desktop;
        // Light and dark need exactly two variants; an appearance preset with another number is
        // followed as a schedule.
        const bool appearance = preset->isAppearanceBased && preset->timeVariants.size() == 2;
        // A desktop that does this switching itself needs no switcher.
        if (!(appearance ? desktop.followsAppearance() : desktop.followsSchedule())) {
            const QList<PictureSwitcher::DisplayPictures> displays =
                renderedPictures(*preset, appearance, m_store.directory(), m_connectedScreens);
            if (!displays.isEmpty()) {
                qCInfo(lcWallpaper).noquote() << QStringLiteral("Following the pictures of \"%1\" on %2 displays")
                                                     .arg(preset->name)
                                                     .arg(displays.size());
                // The switcher sets the pictures due where they differ from what shows.
                for (const PictureSwitcher::DisplayPictures& d : displays)
                    forgotten.remove(d.displayID);
                // Displays the desktop forgot are missing from shown, so the switcher sees their
                // picture as still to be set. They were taken out of forgotten above so as not to
                // be set twice.
                pictureSwitcher().follow(displays, shown);
            }
        }
    }
    if (forgotten.isEmpty())
        return;
    qCInfo(lcWallpaper).noquote()
        << QStringLiteral("A new desktop session shows none of the pictures Lunessa set; setting %1 again")
               .arg(forgotten.size());
    // What is left has no pictures to follow and is set once. The task is not awaited; the
    // coroutine has its own copy of the map, which may outlive this call.
    switchPictures(forgotten);
}

// Takes the displays whose pictures lie in the folder out of the followed ones and leaves the rest
// as they were.
void WallpaperManager::stopFollowingPicturesIn(const QString& folder)
{
    if (!m_switcher || !m_switcher->isFollowing())
        return;
    // The slash at the end keeps a folder named a from matching files in one named ab. cleanPath
    // is used on both sides so that the spelling of a path makes no difference.
    const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    const auto inFolder = [&](const PictureSwitcher::DisplayPictures& d) {
        // Whichever of the pair or the schedule is not in use adds only empty names or none, and
        // an empty name never starts with the prefix.
        QStringList files = {d.light, d.dark};
        for (const TimedPicture& p : d.schedule)
            files.append(p.file);
        return std::any_of(files.cbegin(), files.cend(),
                           [&](const QString& f) { return QDir::cleanPath(f).startsWith(prefix); });
    };
    QList<PictureSwitcher::DisplayPictures> keeping;
    QHash<quint32, QString> shown;
    for (const PictureSwitcher::DisplayPictures& d : m_switcher->displays()) {
        if (inFolder(d))
            continue;
        keeping.append(d);
        if (const auto was = m_switcher->shown().constFind(d.displayID); was != m_switcher->shown().constEnd())
            shown.insert(d.displayID, *was);
    }
    // Nothing followed lies in the folder, so the switcher is not disturbed with a new follow.
    if (keeping.size() == m_switcher->displays().size())
        return;
    if (keeping.isEmpty())
        m_switcher->stop();
    else
        m_switcher->follow(keeping, shown);
}

void WallpaperManager::followScreenChange()
{
    if (!m_switcher || !m_switcher->isFollowing())
        return;
    QSet<quint32> connected;
    for (const DisplayInfo& info : std::as_const(m_connectedScreens))
        connected.insert(info.displayID);
    // Gets the ids of all connected displays, not only of those that came or went.
    m_switcher->displaysChanged(connected);
}

QCoro::Task<void> WallpaperManager::restoreDesktopPictures()
{
    // What each display was last given, by this run or an earlier one.
    QHash<quint32, QString> files;
    for (auto it = m_desktopPictures.cbegin(); it != m_desktopPictures.cend(); ++it) {
        // A recorded picture that is gone or is no longer a regular file is left out, so it is not
        // handed to the desktop.
        if (isRecordedPictureThere(*it))
            files.insert(it.key(), it->file);
    }
    if (m_switcher) {
        for (auto it = m_switcher->shown().cbegin(); it != m_switcher->shown().cend(); ++it) {
            if (!it.value().isEmpty())
                files.insert(it.key(), it.value());
        }
    }
    if (files.isEmpty())
        co_return;
    QPointer<WallpaperManager> engine(this);
    // Displays that are not connected are skipped in there, so fewer may be done than were asked
    // for.
    const QSet<quint32> done = co_await switchPictures(files);
    if (!engine)
        co_return;
    qCInfo(lcWallpaper).noquote()
        << QStringLiteral("The desktop dropped its pictures; set %1 of %2 again").arg(done.size()).arg(files.size());
    // Sent when the attempt is over, whatever number of pictures was set.
    Q_EMIT desktopPicturesRestored();
}

} // namespace lunessa
