/*
 * Keeps what the gallery shows in step with the engine and turns the user's actions into engine
 * calls. A change of the presets rebuilds the filtered list and, when the ids differ, starts a
 * preview run. A run has to pass the gate, reports through applyThumbnailEvent and ends in
 * finishThumbnailRun; both compare its id with m_loadRun and drop what an older run still sends.
 * Slow actions are tasks whose results come back in callbacks bound to the model, and these then
 * update the marks and the toast.
 */
#include "gallery/GalleryModel.h"

#include "gallery/GalleryEngine.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "model/ImportedWallpapersMessage.h"
#include "model/LibraryFileNames.h"
#include "platform/desktop/Workspace.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"

#include <QCoro/QCoroTask>

#include <QFile>

namespace lunessa {

namespace {

Workspace& systemWorkspace()
{
    // Built on the first call and shared by every model that was given no workspace of its own.
    static SystemWorkspace workspace;
    return workspace;
}

// The ids keep the order of the list, so comparing two results notices a moved preset as well as
// an added or removed one.
QList<QUuid> idsOf(const QList<SavedPreset>& presets)
{
    QList<QUuid> ids;
    ids.reserve(presets.size());
    for (const SavedPreset& preset : presets)
        ids.append(preset.id);
    return ids;
}

} // namespace

// The engine, navigation and gate are held by reference and must outlive the model. The ids are
// taken at once, so a first presetsChanged that only alters a name does not look like a new set of
// presets. No run starts here; appeared() does that.
GalleryModel::GalleryModel(GalleryEngine& engine, AppNavigation& navigation, ThumbnailPassGate& gate,
                           Settings settings, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_navigation(navigation)
    , m_gate(gate)
    , m_settings(std::move(settings))
    , m_presetIds(idsOf(engine.presets()))
{
    connect(&m_engine, &GalleryEngine::presetsChanged, this, &GalleryModel::presetsDidChange);
    connect(&m_engine, &GalleryEngine::importNoticeChanged, this, &GalleryModel::importNoticeDidChange);
    for (auto signal : {&GalleryEngine::activePresetIdChanged, &GalleryEngine::isApplyingChanged})
        connect(&m_engine, signal, this, &GalleryModel::cardsChanged);
    for (auto signal : {&GalleryEngine::lastErrorChanged, &GalleryEngine::needsLegacyImportChanged,
                        &GalleryEngine::hasDismissedLegacyImportChanged})
        connect(&m_engine, signal, this, &GalleryModel::emitChanged);
    connect(&m_gate, &ThumbnailPassGate::outstandingChanged, this, &GalleryModel::gateOutstandingDidChange);
    refilter();
}

GalleryModel::~GalleryModel()
{
    // The run stops delivering; its producer stops before its next image and
    // releases the gate by itself.
    delete m_loadDelivery.data();
}

// ---- lists ----

GalleryFilter GalleryModel::filterOf(const SavedPreset& preset)
{
    // Tested before isDynamic, so a preset with both flags counts as appearance. chooseImage tests
    // the flags in the same order.
    if (preset.isAppearanceBased)
        return GalleryFilter::appearance;
    if (preset.isDynamic)
        return GalleryFilter::dynamic;
    return GalleryFilter::standard;
}

QList<SavedPreset> GalleryModel::presetsFor(const QList<SavedPreset>& presets, GalleryFilter filter)
{
    if (filter == GalleryFilter::all)
        return presets;
    QList<SavedPreset> kept;
    for (const SavedPreset& preset : presets)
        if (filterOf(preset) == filter)
            kept.append(preset);
    return kept;
}

QList<SavedPreset> GalleryModel::filteredPresets(const QList<SavedPreset>& presets, int filterIndex,
                                                 const QString& query)
{
    QList<SavedPreset> list = presetsFor(presets, galleryFilterFromRawValue(filterIndex).value_or(GalleryFilter::all));
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return list;
    QList<SavedPreset> kept;
    for (const SavedPreset& preset : list)
        if (preset.name.contains(trimmed, Qt::CaseInsensitive))
            kept.append(preset);
    return kept;
}

QString GalleryModel::noMatchMessage(int filterIndex, const QString& query)
{
    const QString trimmed = query.trimmed();
    const QString filterLabel = label(galleryFilterFromRawValue(filterIndex).value_or(GalleryFilter::all));
    // The two-argument arg fills both places in one pass, so a search for "%2" is shown as typed
    // and not replaced by the filter's label.
    if (!trimmed.isEmpty())
        return lunessa::tr("No wallpapers match \"%1\" in %2.").arg(trimmed, filterLabel);
    return lunessa::tr("You don't have any %1 wallpapers yet.").arg(filterLabel);
}

GalleryFilter GalleryModel::selectedFilter() const
{
    return galleryFilterFromRawValue(m_filterIndex).value_or(GalleryFilter::all);
}

QList<SavedPreset> GalleryModel::presetsFor(GalleryFilter filter) const
{
    return presetsFor(m_engine.presets(), filter);
}

int GalleryModel::countFor(GalleryFilter filter) const
{
    // The raw value is the array index, so each filter's raw value has to lie between 0 and 3.
    return m_counts[std::size_t(rawValue(filter))];
}

void GalleryModel::refilter()
{
    const QList<SavedPreset> presets = m_engine.presets();
    m_filtered = filteredPresets(presets, m_filterIndex, m_searchQuery);
    // The counts ignore the search and the selected filter. With five presets, two of them dynamic
    // and one appearance, they are 5, 2, 1 and 2 for standard, whatever is typed. The slot for all
    // is set by itself because filterOf never returns all.
    m_counts = {};
    m_counts[std::size_t(rawValue(GalleryFilter::all))] = int(presets.size());
    for (const SavedPreset& preset : presets)
        ++m_counts[std::size_t(rawValue(filterOf(preset)))];
    Q_EMIT listChanged();
}

QString GalleryModel::noMatchMessage() const
{
    return noMatchMessage(m_filterIndex, m_searchQuery);
}

GalleryModel::ContentState GalleryModel::contentState() const
{
    const bool hasPresets = !m_engine.presets().isEmpty();
    // The phase starts as loading, so the test for presets is needed to keep an empty library from
    // showing the loading grid. One cached preview is enough to leave this state while the run
    // goes on.
    if (m_loadPhase == GalleryPhase::loading && hasPresets && m_thumbnailCache.isEmpty())
        return ContentState::loading;
    if (!hasPresets)
        return ContentState::empty;
    if (m_filtered.isEmpty())
        return ContentState::noMatch;
    return ContentState::grid;
}

GalleryModel::CardState GalleryModel::cardState(const SavedPreset& preset) const
{
    CardState state;
    state.thumbnail = m_thumbnailCache.value(preset.id);
    // A card waits only until the run has reported it. An unreadable image is reported too, so its
    // card stops waiting without a picture.
    state.isThumbnailPending = m_loadPhase == GalleryPhase::loading && !m_reportedPresets.contains(preset.id);
    state.isActive = m_engine.activePresetId() == preset.id;
    state.isSelected = m_selectedPresetId == preset.id;
    state.isApplying = m_applyingPresetId == preset.id;
    // The card being applied is left out, as it carries the applying mark instead. When the engine
    // applies something not started from a card here, m_applyingPresetId is empty and every card
    // is disabled.
    state.applyDisabled = m_engine.isApplying() && m_applyingPresetId != preset.id;
    return state;
}

// ---- view state ----

void GalleryModel::setFilterIndex(int index)
{
    if (m_filterIndex == index)
        return;
    m_filterIndex = index;
    refilter();
}

void GalleryModel::setSearchQuery(const QString& query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    refilter();
}

void GalleryModel::setSearchFocused(bool focused)
{
    if (m_searchFocused == focused)
        return;
    // Stored before the signal, so a slot that sets the same value again returns at the check
    // above instead of looping.
    m_searchFocused = focused;
    Q_EMIT searchFocusedChanged(focused);
}

void GalleryModel::setRenameDraft(const QString& draft)
{
    m_renameDraft = draft;
}

void GalleryModel::setToastMessage(const std::optional<QString>& message)
{
    // A text equal to the one held sends no signal; to show it again, the toast has to be set to
    // none in between.
    if (m_toastMessage == message)
        return;
    m_toastMessage = message;
    emitChanged();
}

// ---- thumbnails ----

qreal GalleryModel::screenScale() const
{
    return m_settings.screenScale.value_or(mainScreenScale());
}

int GalleryModel::maxPixelSize() const
{
    return previewMaxPixelSize(screenScale());
}

QTime GalleryModel::timeOfDay() const
{
    return m_settings.timeOfDay ? m_settings.timeOfDay() : m_settings.run.clock->now().toLocalTime().time();
}

ThumbnailJob GalleryModel::makeThumbnailJob(const SavedPreset& preset, bool isDark) const
{
    return lunessa::makeThumbnailJob(preset, isDark, m_engine.libraryDirectory(), timeOfDay());
}

void GalleryModel::startThumbnailLoad()
{
    // A refused entry changes nothing here: the phase, the previews and the run id stay, and
    // gateOutstandingDidChange starts the run later if the gate holds the wish.
    if (!m_gate.tryEnter())
        return;

    // From here on, events and the end of any earlier run fail the id comparison and are ignored.
    const QUuid run = QUuid::createUuid();
    m_loadRun = run;
    m_loadPhase = GalleryPhase::loading;
    m_hasDismissedFailure = false;
    // The previews held stay on their cards and count as reported at once;
    // the run looks at their files on its own threads and reports those
    // that no longer stand for their pictures (outdated), then reads those
    // and the missing ones.
    m_reportedPresets = QSet<QUuid>(m_thumbnailCache.keyBegin(), m_thumbnailCache.keyEnd());
    // Read once and used for both the pixel size and the thumbnails' scale, so they agree even if
    // the screen changes during the run. At 1.5 a preview has up to 720 pixels for 480 points.
    const qreal scale = screenScale();
    const int maxPixels = previewMaxPixelSize(scale);
    ThumbnailRunInputs inputs;
    inputs.presets = m_engine.presets();
    inputs.isDark = m_settings.isDark;
    inputs.libraryFolder = m_engine.libraryDirectory();
    inputs.now = timeOfDay();
    inputs.cached = m_thumbnailSources;

    // deleteLater keeps the old delivery alive until control is back in the event loop, in case
    // one of its own signals led here. It is cancelled first because it still exists until then.
    if (m_loadDelivery) {
        m_loadDelivery->cancel();
        m_loadDelivery->deleteLater();
    }
    auto* delivery = new ThumbnailRun(run, std::move(inputs), maxPixels, m_gate, m_settings.run, this);
    m_loadDelivery = delivery;
    connect(delivery, &ThumbnailRun::eventDelivered, this,
            [this, scale](const QUuid& id, const ThumbnailEvent& event) { applyThumbnailEvent(event, id, scale); });
    connect(delivery, &ThumbnailRun::finished, this, &GalleryModel::finishThumbnailRun);
    // Started only after both connections are made, so that no event is sent unheard.
    delivery->start();

    Q_EMIT phaseChanged();
    emitChanged();
}

void GalleryModel::applyThumbnailEvent(const ThumbnailEvent& event, const QUuid& run, qreal scale)
{
    if (run != m_loadRun)
        return;
    const bool wasEmpty = m_thumbnailCache.isEmpty();
    if (event.kind == ThumbnailEvent::Kind::outdated) {
        // Only the preview the run compared: never one read since.
        const auto held = m_thumbnailSources.constFind(event.presetId);
        if (held == m_thumbnailSources.cend() || *held != event.source)
            return;
        // The cache and the sources hold the same ids and must change together. Taking the id out
        // of the reported ones makes the card pending again until the run has read the file anew.
        m_thumbnailSources.erase(held);
        m_thumbnailCache.remove(event.presetId);
        m_reportedPresets.remove(event.presetId);
        Q_EMIT previewChanged(event.presetId);
        // Losing the last preview can take the content from the grid back to the loading state.
        if (m_thumbnailCache.isEmpty())
            Q_EMIT phaseChanged();
        return;
    }
    // Reported whether or not a picture came. A rendered event with a null image is treated like
    // an unreadable file: nothing is cached for it.
    m_reportedPresets.insert(event.presetId);
    if (event.kind == ThumbnailEvent::Kind::rendered && !event.preview.isNull()) {
        m_thumbnailCache.insert(event.presetId, {event.preview, scale});
        m_thumbnailSources.insert(event.presetId, event.source);
    }
    Q_EMIT previewChanged(event.presetId);
    // The first preview of a run replaces the loading grid.
    if (wasEmpty && !m_thumbnailCache.isEmpty())
        Q_EMIT phaseChanged();
}

void GalleryModel::finishThumbnailRun(const QUuid& run, int rendered, int count, int total, bool stalled)
{
    if (run != m_loadRun)
        return;
    // Only a stall with a count above 0 is a failure. Three unreadable images out of 40 without a
    // stall end as loaded, with a log line but no banner.
    m_loadPhase = stalled && count > 0 ? GalleryPhase::failed : GalleryPhase::loaded;
    if (const auto summary = runSummary(rendered, count, total, stalled)) {
        if (summary->first)
            qCCritical(lcGallery, "%s", qUtf8Printable(summary->second));
        else
            qCInfo(lcGallery, "%s", qUtf8Printable(summary->second));
    }
    Q_EMIT phaseChanged();
    emitChanged();
}

bool GalleryModel::showsFailureBanner() const
{
    return m_loadPhase == GalleryPhase::failed && !m_hasDismissedFailure;
}

bool GalleryModel::canRetryThumbnails() const
{
    // The same limit as in stalledNotice: its text asks the user to wait for just those counts
    // where this is false.
    return m_gate.outstanding() < 1;
}

void GalleryModel::gateOutstandingDidChange(int outstanding)
{
    if (outstanding == 0 && m_gate.isHolding()) {
        // Cleared before the start, not after: a refused start leaves a new wish with the gate,
        // which clearing afterwards would lose.
        m_gate.setHolding(false);
        startThumbnailLoad();
    }
    emitChanged();
}

// ---- screen ----

void GalleryModel::appeared()
{
    // A notice the engine left while no gallery was on screen would otherwise
    // never be shown, and a later notice of the same text would go unseen too.
    if (m_engine.importNotice())
        importNoticeDidChange();
    // Done on each appearance, not just the first, so that previews already held are checked
    // against their files again.
    startThumbnailLoad();
}

void GalleryModel::presetsDidChange()
{
    const QList<QUuid> ids = idsOf(m_engine.presets());
    refilter();
    // A rename leaves the ids alone and only refilters; an added, removed or moved preset also
    // starts a run.
    if (ids != m_presetIds) {
        m_presetIds = ids;
        startThumbnailLoad();
    }
    emitChanged();
}

void GalleryModel::importNoticeDidChange()
{
    if (const auto notice = m_engine.importNotice()) {
        setToastMessage(*notice);
        // Taken from the engine once shown. If this sends importNoticeChanged again, the second
        // pass finds no notice and ends.
        m_engine.setImportNotice(std::nullopt);
    }
}

void GalleryModel::dismissError()
{
    // Needs no emitChanged, since lastErrorChanged is connected to it.
    m_engine.setLastError(std::nullopt);
}

void GalleryModel::dismissFailure()
{
    // Hides the banner only; the phase stays failed, and the next run that starts resets the flag.
    m_hasDismissedFailure = true;
    emitChanged();
}

bool GalleryModel::showsLegacyBanner() const
{
    return m_engine.needsLegacyImport() && !m_engine.hasDismissedLegacyImport();
}

// ---- header ----

void GalleryModel::handleEscape()
{
    // One step for each press: with a search text and a selected card, the first press clears the
    // text and the second the selection. The focus leaves the search field either way.
    if (!m_searchQuery.isEmpty())
        setSearchQuery(QString());
    else if (m_selectedPresetId) {
        m_selectedPresetId.reset();
        Q_EMIT cardsChanged();
    }
    setSearchFocused(false);
}

void GalleryModel::newWallpaper()
{
    m_navigation.setShowCreationModal(true);
}

void GalleryModel::runImport(const QString& path)
{
    // With the model as context, the callback is not called once the model is gone. A result of
    // none leaves the toast as it is.
    QCoro::connect(m_engine.importWallpapers(path), this, [this](const std::optional<QString>& notice) {
        if (notice)
            setToastMessage(*notice);
    });
}

void GalleryModel::runExport(const QList<SavedPreset>& presets, const QString& destination)
{
    // The list is captured by value because the caller's reference may be gone when the export
    // ends.
    QCoro::connect(m_engine.exportPresets(presets, destination), this, [this, presets](bool ok) {
        if (!ok)
            return;
        if (presets.size() == 1)
            setToastMessage(lunessa::tr("Exported %1.").arg(presets.first().name));
        else
            setToastMessage(lunessa::tr("Exported %n wallpapers.", int(presets.size())));
    });
}

// ---- content and cards ----

void GalleryModel::clearFilters()
{
    // Each setter refilters by itself, so when both change, listChanged goes out twice, the first
    // time with the old search still in force.
    setFilterIndex(0);
    setSearchQuery(QString());
}

void GalleryModel::tapBackground()
{
    if (!m_selectedPresetId)
        return;
    m_selectedPresetId.reset();
    Q_EMIT cardsChanged();
}

void GalleryModel::tap(const SavedPreset& preset)
{
    // An empty selection never equals an id, so a first tap selects the card and a second tap on
    // it clears the selection.
    if (m_selectedPresetId == preset.id)
        m_selectedPresetId.reset();
    else
        m_selectedPresetId = preset.id;
    Q_EMIT cardsChanged();
}

void GalleryModel::apply(const SavedPreset& preset)
{
    // The engine refuses an apply while another runs; asking it anyway would
    // take the applying mark off the card that is still being applied.
    if (m_engine.isApplying())
        return;
    // Marked before the engine is asked, so the card is already known as the applying one when
    // isApplyingChanged redraws the cards.
    m_applyingPresetId = preset.id;
    Q_EMIT cardsChanged();
    // The callback runs later and needs only the id, so it keeps a copy and not the caller's
    // reference.
    const QUuid id = preset.id;
    QCoro::connect(m_engine.applyPreset(preset), this, [this, id](bool ok) {
        if (ok)
            m_engine.setActivePreset(id);
        // Takes away only the mark this call set. The selection is cleared after a failure as
        // well.
        if (m_applyingPresetId == id)
            m_applyingPresetId.reset();
        m_selectedPresetId.reset();
        Q_EMIT cardsChanged();
    });
}

void GalleryModel::edit(const SavedPreset& preset)
{
    m_selectedPresetId.reset();
    Q_EMIT cardsChanged();
    // The lambda captures by reference, so animated has to run it before returning.
    m_navigation.animated([&] { m_navigation.openEditor(preset.id); });
}

void GalleryModel::duplicate(const SavedPreset& preset)
{
    SavedPreset copy = preset;
    // Preview, selection and applying mark are all found by id, so the copy needs its own. The
    // image names are kept, so both presets point to the same files.
    copy.id = QUuid::createUuid();
    //: Name of a duplicated wallpaper
    copy.name = lunessa::tr("%1 copy").arg(preset.name);
    QList<SavedPreset> presets = m_engine.presets();
    presets.append(copy);
    m_engine.setPresets(presets);
    m_engine.writePresets();
    startThumbnailLoad();
}

void GalleryModel::beginRename(const SavedPreset& preset)
{
    // The draft starts as the current name, so committing it untouched keeps the name apart from
    // blanks at its ends.
    m_renameDraft = preset.name;
    m_presetPendingRename = preset;
    emitChanged();
}

void GalleryModel::commitRename()
{
    if (!m_presetPendingRename)
        return;
    // Spaces and tabs only: a line break typed into the name is kept.
    QString trimmed = m_renameDraft;
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!trimmed.isEmpty() && isBlank(trimmed.front()))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && isBlank(trimmed.back()))
        trimmed.chop(1);
    // A draft of blanks only trims to nothing: the old name stays, and the pending rename still
    // ends below.
    if (!trimmed.isEmpty()) {
        QList<SavedPreset> presets = m_engine.presets();
        for (SavedPreset& preset : presets) {
            // Looked up by id in the engine's current list, as the preset held since beginRename
            // may be out of date. If it has been deleted meanwhile, nothing is written.
            if (preset.id == m_presetPendingRename->id) {
                preset.name = trimmed;
                m_engine.setPresets(presets);
                m_engine.writePresets();
                break;
            }
        }
    }
    m_presetPendingRename.reset();
    emitChanged();
}

void GalleryModel::cancelRename()
{
    m_presetPendingRename.reset();
    emitChanged();
}

void GalleryModel::revealInFileManager(const SavedPreset& preset)
{
    // A name that may not be joined to the library folder is shown as the
    // folder itself rather than a path outside it.
    const QString folder = m_engine.libraryDirectory();
    const QString path = libraryFilePath(folder, preset.imageFilename).value_or(folder);
    // A workspace from the settings is not owned here and must outlive the model.
    Workspace& workspace = m_settings.workspace ? *m_settings.workspace : systemWorkspace();
    workspace.revealInFileManager({path});
}

void GalleryModel::requestExport(const SavedPreset& preset)
{
    // Only asks for a destination; the export begins when runExport is called with one.
    Q_EMIT exportRequested({preset});
}

void GalleryModel::requestDelete(const SavedPreset& preset)
{
    m_presetPendingDelete = preset;
    emitChanged();
}

void GalleryModel::confirmDelete()
{
    // Emptied before the delete, so whatever the engine signals during it finds no pending delete,
    // and a second confirmation deletes nothing.
    if (const auto preset = std::exchange(m_presetPendingDelete, std::nullopt))
        m_engine.deletePreset(*preset);
    emitChanged();
}

void GalleryModel::cancelDelete()
{
    m_presetPendingDelete.reset();
    emitChanged();
}

// ---- earlier library ----

void GalleryModel::importLegacy(const QString& folder)
{
    m_isImportingLegacy = true;
    emitChanged();
    QCoro::connect(m_engine.importLegacyLibrary(folder), this, [this](const std::optional<int>& count) {
        // Reset first, and with or without a count, so a failed import does not leave the screen
        // marked as importing.
        m_isImportingLegacy = false;
        if (count)
            setToastMessage(importedWallpapersMessage(*count));
        // Needed besides the toast, which signals only for a new text and is not set at all
        // without a count.
        emitChanged();
    });
}

void GalleryModel::dismissLegacyBanner()
{
    // The engine holds this flag; its change signal is what makes the banner go away.
    m_engine.setHasDismissedLegacyImport(true);
}

void GalleryModel::suppressLegacyBanner()
{
    m_engine.suppressLegacyImportBanner();
}

} // namespace lunessa
