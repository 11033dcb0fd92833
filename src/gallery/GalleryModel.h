#pragma once

#include "gallery/GalleryCardState.h"
#include "gallery/GalleryPhase.h"
#include "gallery/ThumbnailRun.h"
#include "model/GalleryFilter.h"
#include "model/SavedPreset.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTime>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

namespace lunessa {

class AppNavigation;
class GalleryEngine;
class ThumbnailPassGate;
class Workspace;

// How a gallery model reads its previews; tests replace the parts.
struct GalleryModelSettings {
    ThumbnailRunSettings run;
    // The backing scale of the main screen; read from the screen when none.
    std::optional<qreal> screenScale;
    // The time of day for choosing a dynamic preset's preview; the clock's
    // local time when none.
    std::function<QTime()> timeOfDay;
    // The application always draws itself dark.
    bool isDark = true;
    // Shows files in the file manager; the system's when none.
    Workspace* workspace = nullptr;
};

// The gallery screen's state and actions, without widgets: the filter and
// the search, the thumbnail run and its cache, the selection, the pending
// dialogs, the toast, and every card action. The widgets of the gallery read
// it and redraw on the signal of what changed; they never change the engine
// themselves. The filtered list and the filters' counts are worked out once
// per change of the preset list, the filter or the search. Lives on the GUI
// thread.
class GalleryModel : public QObject {
    Q_OBJECT

public:
    using Settings = GalleryModelSettings;

    enum class ContentState { loading, empty, noMatch, grid };

    // What one card shows.
    using CardState = GalleryCardState;

    GalleryModel(GalleryEngine& engine, AppNavigation& navigation, ThumbnailPassGate& gate,
                 Settings settings = {}, QObject* parent = nullptr);
    ~GalleryModel() override;

    GalleryEngine& engine() const { return m_engine; }
    AppNavigation& navigation() const { return m_navigation; }
    ThumbnailPassGate& passGate() const { return m_gate; }

    // ---- lists ----
    // The wallpaper type a preset counts as in the filters.
    static GalleryFilter filterOf(const SavedPreset& preset);
    static QList<SavedPreset> presetsFor(const QList<SavedPreset>& presets, GalleryFilter filter);
    // The presets of the filter (all for an index that is no filter) whose
    // name contains the query trimmed of white space, ignoring case only.
    static QList<SavedPreset> filteredPresets(const QList<SavedPreset>& presets, int filterIndex,
                                              const QString& query);
    static QString noMatchMessage(int filterIndex, const QString& query);

    GalleryFilter selectedFilter() const;
    QList<SavedPreset> presetsFor(GalleryFilter filter) const;
    // The presets of the filter, as counted for the sidebar.
    int countFor(GalleryFilter filter) const;
    const QList<SavedPreset>& filteredPresets() const { return m_filtered; }
    QString noMatchMessage() const;
    ContentState contentState() const;
    CardState cardState(const SavedPreset& preset) const;

    // ---- view state ----
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);
    std::optional<QUuid> selectedPresetId() const { return m_selectedPresetId; }
    std::optional<QUuid> applyingPresetId() const { return m_applyingPresetId; }
    std::optional<SavedPreset> presetPendingDelete() const { return m_presetPendingDelete; }
    std::optional<SavedPreset> presetPendingRename() const { return m_presetPendingRename; }
    QString renameDraft() const { return m_renameDraft; }
    void setRenameDraft(const QString& draft);
    std::optional<QString> toastMessage() const { return m_toastMessage; }
    void setToastMessage(const std::optional<QString>& message);
    bool isImportingLegacy() const { return m_isImportingLegacy; }
    bool hasDismissedFailure() const { return m_hasDismissedFailure; }

    // ---- thumbnails ----
    GalleryPhase loadPhase() const { return m_loadPhase; }
    QUuid loadRun() const { return m_loadRun; }
    const QHash<QUuid, GalleryThumbnail>& thumbnailCache() const { return m_thumbnailCache; }
    const QSet<QUuid>& reportedPresets() const { return m_reportedPresets; }
    int maxPixelSize() const;
    qreal screenScale() const;
    // Starts a run, or leaves the wish with the gate when a producer still reads.
    void startThumbnailLoad();
    ThumbnailJob makeThumbnailJob(const SavedPreset& preset, bool isDark) const;
    void applyThumbnailEvent(const ThumbnailEvent& event, const QUuid& run, qreal scale);
    void finishThumbnailRun(const QUuid& run, int rendered, int count, int total, bool stalled);
    // The failure banner shows: the last run stalled and the banner was not closed.
    bool showsFailureBanner() const;
    bool canRetryThumbnails() const;

    // ---- screen ----
    // The gallery came on screen.
    void appeared();
    void dismissError();
    void dismissFailure();
    bool showsLegacyBanner() const;

    // ---- header ----
    void handleEscape();
    void newWallpaper();
    // Import of an archive file or an earlier library folder chosen by the user.
    void runImport(const QString& path);
    // Export of presets to a chosen file.
    void runExport(const QList<SavedPreset>& presets, const QString& destination);

    // ---- content and cards ----
    void clearFilters();
    void tapBackground();
    void tap(const SavedPreset& preset);
    void apply(const SavedPreset& preset);
    void edit(const SavedPreset& preset);
    void duplicate(const SavedPreset& preset);
    void beginRename(const SavedPreset& preset);
    void commitRename();
    void cancelRename();
    void revealInFileManager(const SavedPreset& preset);
    void requestExport(const SavedPreset& preset);
    void requestDelete(const SavedPreset& preset);
    void confirmDelete();
    void cancelDelete();

    // ---- earlier library ----
    void importLegacy(const QString& folder);
    void dismissLegacyBanner();
    void suppressLegacyBanner();

Q_SIGNALS:
    // The screen's own state: banners, dialogs, the toast.
    void changed();
    // The filtered list, the filter, the search or the counts.
    void listChanged();
    // What every card shows besides its preview: selection, the applied
    // preset, applying.
    void cardsChanged();
    // The run began or ended, or its first preview arrived: the content's
    // state and the cards' pending marks.
    void phaseChanged();
    // One preset's preview arrived or was reported unreadable.
    void previewChanged(const QUuid& id);
    // The screen should ask where to export these presets (a save panel).
    void exportRequested(const QList<lunessa::SavedPreset>& presets);
    void searchFocusedChanged(bool focused);

private:
    void emitChanged() { Q_EMIT changed(); }
    QTime timeOfDay() const;
    void refilter();
    void presetsDidChange();
    void importNoticeDidChange();
    void gateOutstandingDidChange(int outstanding);

    GalleryEngine& m_engine;
    AppNavigation& m_navigation;
    ThumbnailPassGate& m_gate;
    Settings m_settings;

    int m_filterIndex = 0;
    QString m_searchQuery;
    bool m_searchFocused = false;
    QHash<QUuid, GalleryThumbnail> m_thumbnailCache;
    // Where each cached preview came from.
    QHash<QUuid, PreviewSource> m_thumbnailSources;
    GalleryPhase m_loadPhase = GalleryPhase::loading;
    QUuid m_loadRun = QUuid::createUuid();
    QPointer<ThumbnailRun> m_loadDelivery;
    QSet<QUuid> m_reportedPresets;
    bool m_hasDismissedFailure = false;
    std::optional<QUuid> m_selectedPresetId;
    std::optional<QUuid> m_applyingPresetId;
    std::optional<SavedPreset> m_presetPendingDelete;
    std::optional<SavedPreset> m_presetPendingRename;
    QString m_renameDraft;
    std::optional<QString> m_toastMessage;
    bool m_isImportingLegacy = false;

    QList<QUuid> m_presetIds;
    QList<SavedPreset> m_filtered;
    std::array<int, 4> m_counts{};
};

} // namespace lunessa
