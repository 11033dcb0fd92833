#pragma once

#include "engine/PendingWork.h"
#include "model/SavedPreset.h"
#include "model/TimeVariant.h"
#include "model/WallpaperType.h"
#include "platform/system/Clock.h"

#include <QEasingCurve>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>
#include <QPointer>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <optional>

namespace lunessa {

class AppNavigation;
class WallpaperManager;

// The editor's working copy of one wallpaper, and everything done with it that
// needs no widget: loading a saved preset or the images handed over for a new
// wallpaper, adding image files, the schedule's time order and rotation, the
// selected image's placement, saving through the engine, previewing and Save &
// Apply, and the short notices (toasts) the editor shows.
//
// pictures, originalUrls and variants are parallel: element i of each
// belongs to the same image, and every operation changes the three together.
// A picture is held as the views draw it (a preview read reduced from its
// file) and its file: the full-resolution pixels are read from the file only
// inside a save or an apply, one picture at a time.
// Out-of-range indices are never errors: readers fall back (no image, zero
// offset, scale 1, not mirrored) and writers do nothing.
//
// Lives on the GUI thread. The editor screen builds one per showing.
class EditorModel : public QObject {
    Q_OBJECT

public:
    // Start times of the images of a dynamic wallpaper by position (minute 0);
    // the first eight run from morning to late evening, the rest fill the gaps.
    static constexpr std::array<int, 16> kDynamicStartHours{7, 9, 12, 15, 17, 19, 21, 23, 1, 3, 5, 6, 8, 10, 14, 16};
    static constexpr std::chrono::milliseconds kToastDuration{2000};
    static constexpr int kFitAnimationMs = 500;
    static constexpr int kZoomAnimationMs = 120;
    // The longest side of a picture's preview: what the canvas draws a
    // picture covering the displays at, in the editor's usual window.
    static constexpr int kPreviewSide = 1280;
    // The longest side of the one larger read held while the canvas draws the
    // selected picture at more pixels than its preview has (a zoom, a large
    // window or screen).
    static constexpr int kDetailSide = 2560;

    // What tells one state of a file from another without reading it: the
    // file (device and inode), its size and when its contents last changed.
    struct FileStamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // The stamp of the file at the path (links followed); none when it
    // cannot be looked at. Never opens the file.
    static std::optional<FileStamp> fileStamp(const QString& path);

    // One picture of the working copy as the editor holds it.
    struct Picture {
        QImage preview;    // at most kPreviewSide a side, upright, as the canvas draws it
        QImage thumbnail;  // the rows' picture: the preview cut down to a row's thumbnail
        QSize pixelSize;   // the file's picture at full resolution, upright
        // The user's file as it was read; none for a library file (ours,
        // never changed under a working copy).
        std::optional<FileStamp> stamp;
    };

    EditorModel(WallpaperManager& manager, AppNavigation& navigation, std::optional<QUuid> presetId,
                WallpaperType initialType, Clock& clock = systemClock(), QObject* parent = nullptr);
    ~EditorModel() override;

    WallpaperManager& manager() const { return m_manager; }
    AppNavigation& navigation() const { return m_navigation; }

    // ---- State ----
    // The saved preset this editor was opened for; never changes.
    std::optional<QUuid> presetId() const { return m_presetId; }
    // The preset that Save writes to: presetId, or for a new wallpaper the
    // preset its first Save added, so that a later Save updates it.
    std::optional<QUuid> savedPresetId() const { return m_savedPresetId; }
    WallpaperType wallpaperType() const { return m_wallpaperType; }
    const QList<Picture>& pictures() const { return m_pictures; }
    const QList<QUrl>& originalUrls() const { return m_originalUrls; }
    const QList<TimeVariant>& variants() const { return m_variants; }
    std::optional<int> rotationMinutes() const { return m_rotationMinutes; }
    int selectedVariantIndex() const { return m_selectedVariantIndex; }
    double currentPreviewScale() const { return m_currentPreviewScale; }
    QString presetName() const { return m_presetName; }
    std::optional<QString> toastMessage() const { return m_toastMessage; }
    bool isApplying() const { return m_isApplying; }
    // A Save (or the save of a Save & Apply) is under way.
    bool isSaving() const { return m_isSaving; }
    // The saved preset's images are being read (the working copy is replaced
    // when they are in).
    bool isLoadingPreset() const { return m_isLoadingPreset; }
    // A preview started here is still being rendered and applied.
    bool isPreviewing() const { return m_isPreviewing; }
    // The last save failed: what the editor says about it (the engine's
    // reason included) until a save starts again or it is dismissed.
    std::optional<QString> saveFailure() const { return m_saveFailure; }
    void dismissSaveFailure();
    // The editor leaves once the running save (or Save & Apply) is done, so it
    // takes no edits meanwhile: they would go with it unsaved.
    bool isLeaving() const { return m_leavesWhenSaved || m_isApplying; }

    void setPresetName(const QString& name);
    // Reported by the canvas whenever its preview scale changes.
    void setCurrentPreviewScale(double scale);
    void setRotationMinutes(std::optional<int> minutes);
    // Stores the selection; a real change runs selectionChanged() with it.
    void setSelectedVariantIndex(int index);
    // Replaces one variant (the schedule entry modal edits through this);
    // ignored for an index outside the list.
    void setVariant(int index, const TimeVariant& variant);

    // ---- Derived values ----
    static int maxImages(WallpaperType type);
    int maxImages() const { return maxImages(m_wallpaperType); }
    // Dynamic with fewer than two images counts as static.
    WallpaperType effectiveType() const;
    // Light/dark needs exactly two images, the others at least one.
    bool canSave() const;
    // presetName, or the localized "Untitled" when it is empty.
    QString wallpaperName() const;
    // The preview of the selected variant; none outside the list.
    std::optional<QImage> selectedImage() const;
    // The selected picture's full-resolution size; empty outside the list.
    QSize selectedPixelSize() const;
    // What the canvas draws for the variant at index: the larger read while
    // one is held for it, else its preview (null outside the list).
    QImage drawnImage(int index) const;
    // The canvas draws the selected picture with this longest side in device
    // pixels: a larger read (up to kDetailSide and the file's own size) starts
    // when the preview has fewer, and is let go when it is no longer needed.
    void showSelectedAt(int longestSide);

    QSizeF selectedOffset() const;
    void setSelectedOffset(QSizeF offset);
    double selectedScale() const;
    void setSelectedScale(double scale);
    bool selectedIsFlipped() const;
    void setSelectedIsFlipped(bool flipped);

    // The shown name of the stored file, else "Image <index + 1>"; empty past the end.
    QString defaultVariantName(int index) const;
    // a before b when its time of day (hour/24 + minute/1440) is smaller.
    static bool isEarlierVariant(const TimeVariant& a, const TimeVariant& b);
    // The variant indices in time order (stable).
    QList<int> displayOrder() const;
    // The variant after the index in time order, wrapping round; the variant
    // at the index itself when the index is not in the order.
    TimeVariant nextVariant(int after) const;
    // The index's place in time order; the number of variants when absent.
    int timeOrderPosition(int index) const;

    // ---- Operations on the working copy ----
    void removeVariant(int index);
    // With a rotation set: snaps it to an allowed length for the number of
    // images and re-times the images in their time order from midnight.
    void applyRotation();
    // Scales the selected image to cover the engine's spread canvas, centred
    // (shown with a short settling animation).
    void fitToCanvas();
    // A zoom step of the selected image, shown easing out over 0.12 s.
    void zoomSelected(double scale);
    // The selected variant's scale becomes the larger ratio, its offsets 0.
    void applyFit(double widthRatio, double heightRatio);
    // Run when the selection moves: an image scaled to 0.1 or less is fitted.
    void selectionChanged(int index);
    // The Type row's change: trims images beyond the new type's limit (with a
    // toast), gives light/dark and static images their fixed times, sets the type.
    void changeType(WallpaperType type);

    // ---- Loading and adding images ----
    // Files are decoded on a worker; these finish on the GUI thread once the
    // images are in (a closed editor is left alone). isLoadingImages() is true
    // while any decode runs.
    // The appear action: the pending images of a new wallpaper (taken once), or
    // the saved preset.
    QCoro::Task<void> onAppearLoad();
    QCoro::Task<void> loadPreset(SavedPreset preset);
    // The one way of adding image files, with the outcome toast. quiet hides
    // only the plain success notice.
    QCoro::Task<void> addImages(QList<QUrl> urls, bool quiet);
    // What became of the files of one add, counted when they are appended:
    // the working copy may have changed while they were read (another add,
    // a type chosen meanwhile).
    struct AddOutcome {
        int given = 0; // files asked for, not held when the add began
        int heldMeanwhile = 0; // taken by another add while these were read
        int room = 0; // free places for this add (at most the room it read files for)
        int limit = 0; // the limit that room was counted from
        int added = 0;
        int tooLarge = 0; // files refused for their size, not unreadable
    };
    // The one notice of an add; none for a quiet add that took every file.
    static std::optional<QString> addNotice(const AddOutcome& outcome, bool quiet);
    bool isLoadingImages() const { return m_imageLoads > 0; }
    // One file read for the editor (on a reader thread): its preview at most
    // `side` pixels a side, read reduced where the file allows, its thumbnail,
    // full size and stamp. No preview when the file cannot be read; tooLarge
    // when that is for its size.
    static Picture readPicture(const QString& path, int side, bool* tooLarge = nullptr);
    // The files read in order (no preview: not read) and how many of them
    // were refused for their size.
    struct DecodedFiles {
        QList<Picture> pictures;
        int tooLarge = 0;
    };

    // ---- Toast ----
    // Shows the text; it is cleared two seconds later unless replaced.
    void showToast(const QString& text);

    // ---- Saving and applying ----
    // Writes the working copy as a preset: updates savedPresetId's preset in
    // place, or adds one. False when nothing was written (the engine's
    // lastError says why).
    // The images are copied on a worker; a save while one runs is refused.
    QCoro::Task<bool> save();
    // Applies the working copy to every display without saving; true when the
    // engine applied it without an error. renderId: the id of the transient
    // light/dark or time-based preset (none: the editor's own choice).
    QCoro::Task<bool> applyFromEditor(std::optional<QUuid> renderId = std::nullopt);
    // Preview: applies without saving; the outcome stays in the engine's state.
    void startPreview();
    // After the save dialog: saves; then the "Saved" notice, or Save & Apply.
    // Refused with a notice while a save runs.
    QCoro::Task<void> finishSave(bool applyOnSave);
    // "Gallery": leaves at once, or, while a save or Save & Apply runs, as
    // soon as it has ended.
    void backToGallery();

Q_SIGNALS:
    // Images, variants, type, rotation, selection, name or preview scale changed.
    void changed();
    void selectedVariantIndexChanged(int index);
    void toastMessageChanged();
    void isApplyingChanged();
    void isSavingChanged();
    void isPreviewingChanged();
    void isLoadingImagesChanged();
    void saveFailureChanged();
    void isLeavingChanged();
    // A Save & Apply ended: the canvas ring lights up and fades.
    void applyPulse();
    // The next change of the selected image's scale or offset is to be shown
    // as an animation of this length and curve (the model's values change at once).
    void placementAnimationRequested(int durationMs, const QEasingCurve& curve);
    // The larger read of the selected picture came in (drawnImage changed).
    void detailChanged();

private:
    static QCoro::Task<void> clearToastLater(QPointer<EditorModel> model, Clock& clock, QString text);
    // The apply of a Save & Apply whose save wrote savedId, then its end;
    // `pending` keeps a quit waiting until the preset is marked active.
    static QCoro::Task<void> runSaveAndApply(
        QPointer<EditorModel> model, QPointer<WallpaperManager> engine, QUuid savedId, PendingWork::Hold pending);
    void finishSaveAndApply();
    void setIsApplying(bool value);
    void setIsSaving(bool value);
    void leaveIfAsked();
    void setLeavesWhenSaved(bool value);
    // True, with a notice for `notify`, when an edit must be refused because
    // the editor is leaving.
    bool refusesEdits(bool notify = false);
    void reportSaveFailure();
    // The Type row's change without the leaving check (also the end of a load).
    void conformSelectionAndType(WallpaperType type);
    // Cuts the working copy to the type's limit (with the "Removed" notice)
    // and gives a static or light/dark wallpaper's images their fixed times.
    void conformToType(WallpaperType type);
    void setLoadingImages(bool loading);
    // save(), giving the id of the preset it wrote (none: nothing was written),
    // also when the editor was closed meanwhile.
    QCoro::Task<std::optional<QUuid>> saveWorkingCopy();
    QCoro::Task<std::optional<QUuid>> saveNow();
    // Reads the files one after the other until `wanted` were read; each
    // one read is handed to `arrived` (its index in urls) as it comes in.
    QCoro::Task<DecodedFiles> decodeOffThread(QList<QUrl> urls, int wanted,
                                              std::function<void(qsizetype, Picture)> arrived = {});
    // One read file of an add, appended to the working copy (and shown) if
    // the editor still takes it: not leaving, below the type's limit, and the
    // file not taken by another add meanwhile.
    enum class Appended { yes, no, heldAlready };
    Appended appendImage(const QUrl& url, Picture picture);
    // The end of an add that appended `added` pictures: the last one
    // selected, a wallpaper's only picture fitted, a rotation re-timed, and
    // what became of the files. asked: the room and limit they were read for.
    AddOutcome finishAdd(const AddOutcome& asked, int added, int heldMeanwhile);
    // The first picture whose user's file is there but no longer the one
    // read; none when every file is as it was (or gone).
    std::optional<int> changedPicture() const;
    // The notice for a picture whose file changed since it was read.
    QString changedPictureText(int index) const;
    void dropDetail();
    void writePreviewScaleIntoVariants();
    SavedPreset transientPreset(const QUuid& id, bool appearance) const;
    void adoptStoredFiles(const SavedPreset& saved, const QList<TimeVariant>& variants, const QList<QUrl>& urls);
    // The image of that variant, when the working copy still holds it from
    // savedFrom, now names the library file storedName.
    void adoptStoredFile(const QUuid& variantId, const QUrl& savedFrom, const QString& storedName);
    // The file, or the user's file a library copy in the working copy came from.
    bool holdsFile(const QUrl& url) const;
    void keepPlacementsOnCanvas();
    QUrl libraryFileUrl(const QString& fileName) const;
    static QUrl normalizedUrl(const QUrl& url);
    TimeVariant newVariant(const QUrl& url, int position) const;

    WallpaperManager& m_manager;
    AppNavigation& m_navigation;
    Clock& m_clock;
    std::optional<QUuid> m_presetId;
    std::optional<QUuid> m_savedPresetId;

    WallpaperType m_wallpaperType;
    QList<Picture> m_pictures;
    QList<QUrl> m_originalUrls;
    QList<TimeVariant> m_variants;
    // Library copies made by a Save, to the user's files they were made from.
    QHash<QUrl, QUrl> m_copiedFrom;
    std::optional<int> m_rotationMinutes;
    int m_selectedVariantIndex = 0;
    QUuid m_editorSessionId;
    double m_currentPreviewScale = 1.0;
    QString m_presetName;
    std::optional<QString> m_toastMessage;
    bool m_isApplying = false;
    bool m_isPreviewing = false;
    int m_imageLoads = 0;
    bool m_isSaving = false;
    bool m_leavesWhenSaved = false;
    bool m_isLoadingPreset = false;
    // The larger read of one picture (by its variant's id) while the canvas
    // draws it larger than its preview; m_detailSide is the side asked for.
    QUuid m_detailVariant;
    QImage m_detail;
    int m_detailSide = 0;
    int m_detailReads = 0;
    bool m_wasLoadingImages = false;
    std::optional<QString> m_saveFailure;
    // The engine's error this editor reported; cleared by its next good save.
    std::optional<QString> m_reportedError;
    // Set when the editor goes: its reads still under way read no further file.
    std::shared_ptr<std::atomic<bool>> m_readsGivenUp = std::make_shared<std::atomic<bool>>(false);
};

} // namespace lunessa
