#pragma once

#include "engine/DesktopPictureRecord.h"
#include "engine/DynamicMetadata.h"
#include "engine/PendingWork.h"
#include "engine/RenderSpec.h"
#include "model/DisplayInfo.h"
#include "model/ImageFiles.h"
#include "model/PresetStore.h"
#include "model/SavedPreset.h"
#include "platform/desktop/DesktopPictureSetter.h"

#include <QColorSpace>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lunessa {

class AppSettings;
class Clock;
class ColorSchemeWatch;
class DesktopPictureWatch;
class PictureSwitcher;
struct DesktopCallGate;
class DisplayServices;
class PortRegistry;
class ScreenSource;
class UserDefaults;
class Workspace;
struct DisplaySetup;

// Something the start found left by interrupted work in the library folder.
struct Leftover {
    enum class Kind { unsorted, temporary, picture, renderFolder };
    Kind kind = Kind::unsorted;
    QString name; // a file name in the library folder, or a render folder's (a preset id)
    QString path; // empty while unsorted
};

// A main-thread task the engine keeps a handle of (the display watch, the
// pending setup check). The holder asks it to stop with cancel(); the task
// looks at isCancelled() at its own points. Handles compare by identity.
class TaskHandle {
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};
using TaskHandlePtr = std::shared_ptr<TaskHandle>;

// The wallpaper engine: one per process, on the GUI thread. Holds the connected
// screens and the spread canvas, the presets, the apply state and the error
// sentence the interface shows, and makes every change to the desktop pictures
// and to the library folder.
//
// Every setter of an observed property stores and signals only when the value
// differs (rectangles exactly, presets field by field), except
// connectedScreens, which every refreshScreens() replaces and announces.
//
// Asynchronous operations are QCoro tasks run on the GUI thread; rendering and
// encoding run on the global thread pool, taking and returning values only.
// While one is suspended the display watch may rebuild connectedScreens, so
// the pipelines match displays by ID after the render.
class WallpaperManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<DisplayInfo> connectedScreens READ connectedScreens NOTIFY connectedScreensChanged)
    Q_PROPERTY(std::optional<QRectF> totalCanvas READ totalCanvas NOTIFY totalCanvasChanged)
    Q_PROPERTY(std::optional<QRectF> previewBounds READ previewBounds NOTIFY previewBoundsChanged)
    Q_PROPERTY(QList<SavedPreset> presets READ presets WRITE setPresets NOTIFY presetsChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<QUuid> activePresetId READ activePresetId WRITE setActivePresetIdValue NOTIFY
                   activePresetIdChanged)
    Q_PROPERTY(bool needsLegacyImport READ needsLegacyImport WRITE setNeedsLegacyImport NOTIFY
                   needsLegacyImportChanged)
    Q_PROPERTY(bool canOfferLegacyImport READ canOfferLegacyImport WRITE setCanOfferLegacyImport NOTIFY
                   canOfferLegacyImportChanged)
    Q_PROPERTY(bool canRemoveLegacyLibrary READ canRemoveLegacyLibrary WRITE setCanRemoveLegacyLibrary NOTIFY
                   canRemoveLegacyLibraryChanged)
    Q_PROPERTY(bool hasDismissedLegacyImport READ hasDismissedLegacyImport WRITE setHasDismissedLegacyImport NOTIFY
                   hasDismissedLegacyImportChanged)
    Q_PROPERTY(bool isApplying READ isApplying WRITE setIsApplying NOTIFY isApplyingChanged)
    Q_PROPERTY(std::optional<QString> lastDisplaySetupKey READ lastDisplaySetupKey WRITE setLastDisplaySetupKey
                   NOTIFY lastDisplaySetupKeyChanged)
    Q_PROPERTY(TaskHandlePtr displayWatch READ displayWatch WRITE setDisplayWatch NOTIFY displayWatchChanged)
    Q_PROPERTY(TaskHandlePtr pendingSetupCheck READ pendingSetupCheck WRITE setPendingSetupCheck NOTIFY
                   pendingSetupCheckChanged)
    Q_PROPERTY(std::optional<QString> lastPortLayoutKey READ lastPortLayoutKey WRITE setLastPortLayoutKey NOTIFY
                   lastPortLayoutKeyChanged)
    Q_PROPERTY(bool needsRenderAfterArranging READ needsRenderAfterArranging WRITE setNeedsRenderAfterArranging
                   NOTIFY needsRenderAfterArrangingChanged)
    Q_PROPERTY(std::optional<QString> importNotice READ importNotice WRITE setImportNotice NOTIFY
                   importNoticeChanged)

public:
    // What the engine works with. Tests pass simulated ones; Services::platform()
    // makes the real ones of the running session.
    struct Services {
        std::shared_ptr<ScreenSource> screens;            // required
        std::shared_ptr<DesktopPictureSetter> desktop;    // required
        std::shared_ptr<Workspace> workspace;             // Trash and file manager
        // Display identities for display setups; nullptr: read from the screen list.
        std::shared_ptr<DisplayServices> displayServices;
        std::shared_ptr<PortRegistry> ports;              // the display ports of the machine
        Clock* clock = nullptr;                           // nullptr: systemClock()
        // The desktop's colour scheme, for light/dark wallpapers on desktops
        // that do not switch them themselves; nullptr: always light.
        std::shared_ptr<ColorSchemeWatch> colorScheme;
        // Tells when the desktop dropped the pictures it was given; they are
        // set again then. nullptr: the desktop keeps them.
        std::shared_ptr<DesktopPictureWatch> pictureResets;
        // nullptr: AppSettings::shared(), taken at the first screen refresh.
        AppSettings* settings = nullptr;
        // Where "activePresetId" lives; nullptr: the settings' store, or UserDefaults::standard().
        std::shared_ptr<UserDefaults> defaults;
        // The earlier program's library folder, looked for once at start-up.
        std::function<std::optional<QString>()> findLegacyLibrary;
        // Copies the starter wallpapers into the folder and returns one static
        // preset per copied image (sized for the canvas); empty when not set.
        std::function<QList<SavedPreset>(const QString& folder, const QRectF& canvas)> installStarterWallpapers;

        // The screens, desktop, workspace, display services and ports of this session.
        static Services platform();
    };

    // One display to render to.
    struct RenderTarget {
        quint32 displayID = 0;
        QRectF frame;             // pushed-apart frame
        double deviceScale = 1;   // pixels per point
        QSize pixelSize;          // the screen's pixels; empty when it does not say
        QColorSpace colorSpace;   // invalid: the display reports none
        QString outputPath;       // where this display's file is written
    };

    // What became of one display's render: the written file, or the English
    // error that stopped it. darkFile is for pipelines that write a separate
    // dark-appearance picture; schedule for the time-based one, whose `file`
    // is the HEIC file and whose plain pictures the desktop is given instead.
    struct RenderResult {
        QString file;
        QString darkFile;
        QString error;
        QList<TimedPicture> schedule;
        bool ok() const { return error.isEmpty(); }
        static RenderResult success(QString file, QString darkFile = {}, QList<TimedPicture> schedule = {})
        {
            return {std::move(file), std::move(darkFile), {}, std::move(schedule)};
        }
        static RenderResult failure(QString error) { return {{}, {}, std::move(error), {}}; }
    };
    // Display ID -> result; of targets sharing an ID the later one's result counts.
    using RenderResults = QHash<quint32, RenderResult>;

    // Picks the names to delete from a render folder: (names, connected IDs,
    // kept file per display, all succeeded) -> names. WallpaperFilenames'
    // staleWallpaperFiles and staleDynamicFiles fit.
    using RenderFileChoice = std::function<QStringList(const QStringList&, const QList<quint32>&,
                                                       const QHash<quint32, QString>&, bool)>;

    static constexpr const char* activePresetKey = "activePresetId";
    // The folder inside "dynamic" for renders of unsaved work (a preset id that
    // is not in the gallery). It is no UUID, so start-up clean-up never removes
    // the pictures a desktop may still show from it.
    static constexpr const char* kUnsavedRenderFolderName = "unsaved";

    // Starts the engine. No store: the default library folder, with the
    // earlier-library flags and, on a first run, the starter wallpapers. A
    // given store skips both. Never fails: a failed load leaves an empty list
    // and the sentence in lastError.
    explicit WallpaperManager(Services services, const std::optional<PresetStore>& store = std::nullopt,
                              QObject* parent = nullptr);
    ~WallpaperManager() override;

    // ---- Observed state ----
    const QList<DisplayInfo>& connectedScreens() const { return m_connectedScreens; }
    // Absent is the null rectangle (no screens); a fresh engine holds (0,0,0,0).
    std::optional<QRectF> totalCanvas() const { return m_totalCanvas; }
    std::optional<QRectF> previewBounds() const { return m_previewBounds; }
    const QList<SavedPreset>& presets() const { return m_presets; }
    std::optional<QString> lastError() const { return m_lastError; }
    // What lies behind lastError's sentence when a save, an update of a
    // preset or a write of the presets file failed: the file and the system's
    // reason, in a sentence for the user. Every change of lastError clears it
    // first, so it never belongs to an older error. A caller that awaited one
    // of those operations reads it on return.
    std::optional<QString> lastErrorDetail() const { return m_lastErrorDetail; }
    std::optional<QUuid> activePresetId() const { return m_activePresetId; }
    bool needsLegacyImport() const { return m_needsLegacyImport; }
    bool canOfferLegacyImport() const { return m_canOfferLegacyImport; }
    bool canRemoveLegacyLibrary() const { return m_canRemoveLegacyLibrary; }
    bool hasDismissedLegacyImport() const { return m_hasDismissedLegacyImport; }
    bool isApplying() const { return m_isApplying; }
    std::optional<QString> lastDisplaySetupKey() const { return m_lastDisplaySetupKey; }
    TaskHandlePtr displayWatch() const { return m_displayWatch; }
    TaskHandlePtr pendingSetupCheck() const { return m_pendingSetupCheck; }
    std::optional<QString> lastPortLayoutKey() const { return m_lastPortLayoutKey; }
    bool needsRenderAfterArranging() const { return m_needsRenderAfterArranging; }
    std::optional<QString> importNotice() const { return m_importNotice; }

    // Setters: store, and signal only on a real change. (connectedScreens,
    // totalCanvas and previewBounds are written by refreshScreens() only.)
    void setPresets(const QList<SavedPreset>& value);
    void setLastError(const std::optional<QString>& value);
    // The plain property; setActivePreset() also stores and records it.
    void setActivePresetIdValue(const std::optional<QUuid>& value);
    void setNeedsLegacyImport(bool value);
    void setCanOfferLegacyImport(bool value);
    void setCanRemoveLegacyLibrary(bool value);
    void setHasDismissedLegacyImport(bool value);
    void setIsApplying(bool value);
    void setLastDisplaySetupKey(const std::optional<QString>& value);
    void setDisplayWatch(const TaskHandlePtr& value);
    void setPendingSetupCheck(const TaskHandlePtr& value);
    void setLastPortLayoutKey(const std::optional<QString>& value);
    void setNeedsRenderAfterArranging(bool value);
    void setImportNotice(const std::optional<QString>& value);

    // ---- Constant state ----
    const PresetStore& store() const { return m_store; }
    bool usesDefaultLibrary() const { return m_usesDefaultLibrary; }
    const std::optional<QString>& legacyLibraryPath() const { return m_legacyLibraryPath; }
    const Services& services() const { return m_services; }
    Clock& clock() const;
    // The settings object; AppSettings::shared() unless one was given.
    AppSettings& settings();
    // The saves, presets writes, imports and exports under way, which the
    // application lets finish before the process ends.
    PendingWork& pendingWork() { return *m_pendingWork; }
    UserDefaults& defaults();

    // ---- Start-up, screens, presets file ----
    // Rebuilds connectedScreens (always announced), totalCanvas and previewBounds
    // from the screens and their stored bezels.
    void refreshScreens();
    // Adds the starter wallpapers to the gallery and saves the presets file.
    void installDefaultWallpapers();
    // The library folder, created (with its parents) when missing; a failure to
    // create it is left to the read or write that follows.
    QString libraryDirectory() const;
    // Replaces presets with the file's list. False when the file exists but
    // cannot be read or decoded (presets emptied, sentence in lastError). A
    // file of an older form is written again at once.
    bool loadPresets();
    // Writes the whole list; whether it reached the file. On failure: a log
    // line, the sentence, and presets goes back to the list the file holds, so
    // that nothing is shown that would be gone at the next start. After a load
    // that could not read the file this refuses, so an unreadable file is never
    // overwritten in this run.
    // A list larger than the next start reads is refused the same way, with
    // a sentence that names what could not be added or changed.
    bool writePresets();
    // The same, with the file written on a worker (a synced write can wait
    // seconds for a busy disk). Writes reach the file in the order they were
    // asked for, whichever way they were asked.
    QCoro::Task<bool> writePresetsOffThread();
    // True after a load that could not read the presets file (until a later load succeeds).
    bool presetsWriteBlocked() const { return m_presetsWriteBlocked; }

    // The connected screens as a display setup (display-ID order).
    DisplaySetup currentDisplaySetup() const;

    // ---- Applying ----
    // Takes the apply guard, loads the preset's images (reduced where the
    // canvas allows) and runs its pipeline. False at once (nothing changed,
    // nothing logged) while an apply runs; false when an image file is
    // missing; false with "The image couldn't be read." (a time-based or
    // light/dark preset: "One of the images couldn't be read.") when one
    // cannot be decoded; otherwise true exactly when lastError is absent.
    QCoro::Task<bool> applyPreset(SavedPreset preset);
    // Refreshes the screens, then applies the active preset again if it exists.
    QCoro::Task<void> refreshAndReapply();
    // The apply guard: false (and a log line) while an apply runs; otherwise
    // sets isApplying, clears lastError and returns true.
    bool beginApply();
    // The static pipeline: one PNG slice per display. The outcome is in lastError.
    QCoro::Task<void> applyStatic(QImage image, bool isFlipped, double offsetX, double offsetY, double scale,
                                  double previewScale);

    // The bitmap to render from: the image at its full pixel size in a format
    // the renderer draws from directly. Throws WallpaperError::imageConversionFailed.
    static QImage cgImageForRendering(const QImage& image);
    // Renders, encodes and atomically writes one PNG per target (pairs of
    // targets and specs, in order). Runs off the GUI thread; values only.
    static RenderResults renderTargets(const QList<RenderTarget>& targets, const QList<RenderSpec>& specs,
                                       const QImage& source);
    // The render target of every connected screen, files named by `fileName(displayID)` in `folder`.
    QList<RenderTarget> makeRenderTargets(const QString& folder,
                                          const std::function<QString(quint32)>& fileName) const;
    // The targets of a time-based or light/dark apply: every screen's file in
    // `folder` carries the dynamic render name with this moment's timestamp.
    QList<RenderTarget> makeDynamicRenderTargets(const QString& folder) const;
    // Sets every connected screen (as it is now) that has a successful result,
    // in one call to the desktop. Returns the IDs whose picture was set. A
    // failure logs and sets lastError to "The wallpaper couldn't be set on <name>."
    // (the dynamic setter: "The dynamic wallpaper couldn't be set on <name>.").
    // The desktop call runs on a worker; the screens are read before it and
    // the outcomes matched to them after it.
    QCoro::Task<QSet<quint32>> setDesktopImages(RenderResults results, DesktopPictureOptions options);
    QCoro::Task<QSet<quint32>> setDynamicDesktopImages(RenderResults results, DesktopPictureOptions options);

    // ---- Switching time-based and light/dark pictures (WallpaperManagerSwitching.cpp) ----
    // The request that hands a render result to this desktop: only pictures
    // it can show. A schedule gives the picture of the present time (and the
    // schedule itself where the desktop follows one); a light/dark pair gives
    // the picture of the present colour scheme where the desktop does not
    // switch the pair itself.
    DesktopPictureRequest desktopRequest(const DisplayInfo& display, const RenderResult& result,
                                         const DesktopPictureOptions& options) const;
    // After an apply: the switcher follows the displays whose pictures were
    // set and that the desktop does not switch by itself (none after a static apply).
    void followPictures(const RenderResults& results, const QSet<quint32>& succeeded);
    // At start-up: the switcher follows the pictures of the active preset's
    // latest apply, found in its render folder, and sets those of the present
    // time and colour scheme where they differ from the ones the last run set
    // (DesktopPictureRecord). In a new session of a desktop that forgets its
    // pictures, every display gets its picture once. Nothing is rendered.
    // Only the first call does anything, and nothing after an apply began.
    void startPictureSwitching();
    // The connected displays changed: the switcher sets what is due on them.
    void followScreenChange();
    // The desktop dropped the pictures it was given (sway's reload): the
    // pictures last set on each display are set again, without rendering.
    QCoro::Task<void> restoreDesktopPictures();
    // Starts following the desktop's colour scheme (a watch made to start
    // later, as the platform's is; nothing for one already started).
    void startColorSchemeWatch();
    PictureSwitcher& pictureSwitcher();
    bool prefersDark() const;

    // ---- Render folders ----
    // <library>/<name>, created with its parents when missing (failure ignored).
    QString renderFolder(const QString& name) const;
    QString staticRenderFolder() const;   // "wallpapers"
    QString dynamicRenderRoot() const;    // "dynamic"
    // "dynamic/<ID IN UPPER CASE>", created when missing.
    QString dynamicRenderFolder(const QUuid& presetId) const;
    // Where a time-based or light/dark apply of this preset id renders: its own
    // folder when the id is a saved preset's, else "dynamic/unsaved", which the
    // start-up clean-up leaves alone.
    QString dynamicRenderFolderForApply(const QUuid& presetId) const;
    // After the pictures are set: deletes what `choice` picks from the folder.
    void removeOldWallpaperFiles(const QString& folder, const RenderResults& results, const QSet<quint32>& succeeded,
                                 const RenderFileChoice& choice);
    // Removes, in the background, what interrupted renders left in the
    // folders of "dynamic", and queues for startLeftoverRemoval() the folders
    // named by the id of no preset (names that are no UUID, "unsaved" among
    // them, are never touched) when the library's presets are known.
    void cleanupRenderFolders();
    // Once the window shows: removes what the start found left by interrupted
    // work (temporary files, pictures and render folders no preset names), on
    // a worker in bounded batches. Before each batch the GUI thread drops what
    // a preset names by then; a quit or the engine's end leaves the rest for
    // the next start. Called once; later calls do nothing.
    void startLeftoverRemoval();

    // ---- Defined with the operations that use them (other source files) ----
    // Sets needsLegacyImport, canOfferLegacyImport and canRemoveLegacyLibrary.
    void refreshLegacyState();
    // Never offers the earlier library's import banner again (kept in the
    // engine's store), then refreshes the legacy state.
    void suppressLegacyImportBanner();
    // The time-based and light/dark branch of applyPreset(): loads the
    // variants' images and runs their pipeline. Called with isApplying false;
    // returns what applyPreset() returns.
    QCoro::Task<bool> applyDynamicPreset(SavedPreset preset);
    // A time-based apply whose images and variants do not pair up, or that
    // has none: takes the apply guard, logs, sets the sentence and ends.
    void refuseDynamicImageCount(qsizetype images, qsizetype variants);

    // ==== Engine II: time-based and light/dark pipelines, preset library, display watch, sharing ====
    // Defined in WallpaperManagerDynamic.cpp, WallpaperManagerLibrary.cpp,
    // WallpaperManagerWatch.cpp and WallpaperManagerSharing.cpp.

    // A time-based wallpaper: every display gets one HEIC file with all images
    // (image k belongs to wallpaper.timeVariants[k]) and the day schedule of the
    // variants' times or of the rotation. The outcome is in lastError.
    QCoro::Task<void> applyDynamic(SavedPreset wallpaper, QList<QImage> images, double previewScale);
    // A light/dark wallpaper: every display gets one HEIC file (light image
    // first) plus the light and the dark slice as PNG files for the desktop.
    QCoro::Task<void> applyAppearance(SavedPreset wallpaper, QImage light, QImage dark, TimeVariant lightVariant,
                                      TimeVariant darkVariant);
    // Image k of a time-based render (time order), ready for rendering, or a
    // null image and the reason. Called on a worker thread, once per image.
    struct DynamicSource {
        QImage bitmap;
        QString error;
    };
    using DynamicSourceProvider = std::function<DynamicSource(qsizetype)>;
    struct DynamicRenderOutcome {
        RenderResults results;
        // Set when a source image could not be read: nothing was written then.
        QString sourceError;
    };
    // The detached renders: one entry per target, a display's failure never
    // stops the others. specs[t][k] is image k's spec on target t. The sources
    // stream through: image k is read once (the next one is read meanwhile),
    // drawn for every display, handed to each display's encoder, and dropped;
    // the displays encode side by side.
    static DynamicRenderOutcome renderDynamicTargets(const QList<RenderTarget>& targets,
                                                     const QList<QList<RenderSpec>>& specs, qsizetype imageCount,
                                                     const DynamicSourceProvider& source,
                                                     const std::vector<TimeBasedItem>& items);
    // The time-based pipeline over variants already in time order, their
    // images given one at a time by `source`.
    QCoro::Task<void> applyTimeBased(SavedPreset wallpaper, DynamicSourceProvider source);
    static RenderResults renderAppearanceTargets(const QList<RenderTarget>& targets, const QImage& light,
                                                 const QList<RenderSpec>& lightSpecs, const QImage& dark,
                                                 const QList<RenderSpec>& darkSpecs);

    // Saves a static wallpaper with a copy of its image; the new preset's id, or
    // none when the image could not be copied or the presets file not written
    // (sentence in lastError). The copies of the images run on a worker; the
    // preset list changes on the GUI thread once they are done.
    QCoro::Task<std::optional<QUuid>> savePreset(QString name, QString imagePath, bool isFlipped, double offsetX,
                                                 double offsetY, double scale, double previewScale);
    // Saves a time-based or light/dark wallpaper with copies of its images
    // (entry i of every list belongs to image i; offsets, scales and flips may
    // be shorter). Returns the new preset's id; a null id when the presets file
    // could not be written (sentence in lastError, the copies removed again).
    QCoro::Task<QUuid> saveDynamicPreset(QString name, QStringList imagePaths, QList<int> hours, QList<int> minutes,
                                         QList<QPointF> offsets, double previewScale, QList<double> scales,
                                         QList<bool> flips, bool isAppearanceBased, std::optional<int> rotationMinutes);
    // Removes the preset, its HEIC renders and the image file its imageFilename
    // names unless a remaining preset still names that file. Nothing is removed
    // when the presets file cannot be written; false then.
    bool deletePreset(const SavedPreset& given);
    // Copies the images that are not library files yet; the variants with their
    // library names, or none when a copy failed. presets is not touched.
    // plannedList, when given, makes the presets list the variants will be
    // named in; when that list would not fit the presets file nothing is
    // copied (none, with the sentence in lastError).
    QCoro::Task<std::optional<QList<TimeVariant>>> updatePresetImages(QList<TimeVariant> variants,
        QStringList imagePaths, std::function<QList<SavedPreset>(const QList<TimeVariant>&)> plannedList = {});
    // Stores an edited preset: copies the images that are not library files
    // yet (imagePaths[i] is the file of edited.timeVariants[i]), names the
    // copies in the preset (its imageFilename is the first variant's), puts it
    // in place of the preset with its id and writes the presets file; a
    // rename made while the images are copied is kept. The
    // engine finishes it whether or not its caller still exists. The preset as
    // stored, or none (sentence in lastError) when a copy failed, the preset
    // was deleted meanwhile or the file was not written; the copies of a
    // failed update are removed again.
    QCoro::Task<std::optional<SavedPreset>> updatePreset(SavedPreset edited, QStringList imagePaths);

    // Makes the preset active (stored under "activePresetId") and remembers it
    // for the current display setup; none clears it.
    void setActivePreset(const std::optional<QUuid>& id);
    // Follows screen changes from now on; only the first call does anything.
    void startDisplayWatch();
    QCoro::Task<void> watchScreenParameters();
    // Replaces the pending setup check by one that runs 2 s from now.
    void scheduleSetupCheck();
    QCoro::Task<void> runSetupCheck();
    // True only when a remembered arrangement of the port layout was restored.
    bool restorePortArrangement();
    // Applies the preset remembered for a newly seen display setup.
    QCoro::Task<bool> applyPresetForDisplaySetup();

    // Writes the presets with their images to an archive document.
    QCoro::Task<bool> exportPresets(QList<SavedPreset> presets, QString destination);
    // An archive file, or a folder taken as an earlier library; the notice to
    // show, or none (then lastError says why).
    QCoro::Task<std::optional<QString>> importWallpapers(QString path);
    // Imports a document handed to the application; its notice goes to importNotice.
    void openDocument(const QString& path);
    QCoro::Task<std::optional<int>> importLegacyLibrary(QString folder);
    bool acceptsLegacyFolder(const QString& folder);
    QCoro::Task<bool> removeLegacyLibrary(QString folder);
    // (refreshLegacyState() and applyDynamicPreset() are declared above.)
    // ==== End of engine II ====

Q_SIGNALS:
    void connectedScreensChanged();
    void totalCanvasChanged();
    void previewBoundsChanged();
    void presetsChanged();
    void lastErrorChanged();
    void activePresetIdChanged();
    void needsLegacyImportChanged();
    void canOfferLegacyImportChanged();
    void canRemoveLegacyLibraryChanged();
    void hasDismissedLegacyImportChanged();
    void isApplyingChanged();
    void lastDisplaySetupKeyChanged();
    void displayWatchChanged();
    void pendingSetupCheckChanged();
    void lastPortLayoutKeyChanged();
    void needsRenderAfterArrangingChanged();
    void importNoticeChanged();
    // The pictures the desktop dropped were set again (tests and the desktop check).
    void desktopPicturesRestored();
    // The background removal of orphaned render folders has finished (tests).
    void renderFolderCleanupFinished();
    // startLeftoverRemoval() has gone through everything it found.
    void leftoverRemovalFinished();

protected:
    // Ends an apply on every road out of a pipeline: isApplying false when it
    // goes out of scope (after any sentence was set), unless the engine is
    // gone by then (a pipeline resumed after the engine was destroyed).
    class ApplyScope {
    public:
        explicit ApplyScope(WallpaperManager* manager) : m_manager(manager) {}
        ~ApplyScope();
        ApplyScope(const ApplyScope&) = delete;
        ApplyScope& operator=(const ApplyScope&) = delete;

    private:
        QPointer<WallpaperManager> m_manager;
    };

    QCoro::Task<QSet<quint32>> setPictures(RenderResults results, DesktopPictureOptions options,
                                           const char* failureSentence);

    // The path of a library file that exists; none for an unsafe name or a missing file.
    std::optional<QString> existingLibraryFile(const QString& fileName) const;
    // An image file, decoded once off the GUI thread, reduced where the canvas
    // allows at this image scale (loadImageForCanvas); a null image (and a log
    // line) when it cannot be decoded.
    // With `slices`, only the part of a JPEG these slices sample is decoded.
    QCoro::Task<CanvasImage> loadLibraryImage(QString path, double imageScale, QList<RenderSpec> slices = {});
    // The most output pixels one source pixel at this image scale covers on
    // any connected display (1 with no display: nothing is reduced).
    double outputPerSourcePixel(double imageScale) const;

    // The pipelines after the apply guard was taken by their caller. The
    // images may be reduced decodes standing for their full sizes.
    // wholeSize and region: where an image decoded in part lies (CanvasImage).
    QCoro::Task<void> runStatic(QImage image, QSize fullSize, bool isFlipped, double offsetX, double offsetY,
                                double scale, double previewScale, QSize wholeSize = {}, QRect region = {});
    // The specs of a still image's slices on these targets.
    QList<RenderSpec> staticSpecs(const QList<RenderTarget>& targets, bool isFlipped, double offsetX, double offsetY,
                                  double scale, double previewScale) const;
    QCoro::Task<void> runAppearance(SavedPreset wallpaper, QImage light, QSize lightSize, QImage dark,
                                    QSize darkSize, TimeVariant lightVariant, TimeVariant darkVariant);
    // A saved preset could not be applied because `missing` of its pictures
    // are missing or unsafe: logged, and the sentence naming the preset goes to lastError.
    void reportMissingPictures(const SavedPreset& preset, int missing);

private:
    void setConnectedScreens(const QList<DisplayInfo>& value);
    void setTotalCanvas(const std::optional<QRectF>& value);
    void setPreviewBounds(const std::optional<QRectF>& value);
    // Sets display ID -> picture for the connected displays among them, for the switcher.
    QCoro::Task<QSet<quint32>> switchPictures(QHash<quint32, QString> files);
    // Notes display ID -> picture as what each display was last given, here
    // and in the record a later run reads.
    void recordDesktopPictures(const QHash<quint32, QString>& files);
    // The desktop session the pictures are set in, as the record keeps it;
    // none where the desktop shows the pictures of the last session again
    // (asked once).
    const std::optional<QString>& pictureSession();
    // Whether a recorded picture may be handed to the desktop again: one of
    // the engine's renders, still a regular file.
    bool isRecordedPictureThere(const RecordedPicture& picture) const;
    // The followed displays' pictures that lie in `folder` (a deleted
    // preset's renders) are not switched any more.
    void stopFollowingPicturesIn(const QString& folder);

    // Removes the library files of `names` that no preset names (the copies of
    // work whose presets file could not be written).
    void removeUnnamedLibraryFiles(const QStringList& names);
    // The lastErrorDetail of a presets write that failed for `why`.
    static QString presetsWriteFailure(const QString& why);
    // What the user reads when the library has no room for a change: the
    // sentence naming what `refused` adds to or changes in the stored list,
    // and the detail that says why.
    QString libraryFullSentence(const QList<SavedPreset>& refused) const;
    static QString libraryFullDetail();
    // A write of `refused` found too large: the log line and the sentences.
    void refuseOversizedPresets(const QList<SavedPreset>& refused, const QString& why);
    // How a list too large to write is met: refused (presets goes back to
    // the stored list, with the sentence), or kept in memory with a log line
    // (the start's rewrite of an older file, which then stays as it is).
    enum class OversizedList { refused, keptInMemory };
    bool writePresets(OversizedList oversized);
    struct PresetWriteOutcome {
        QString failure; // empty when written
        bool tooLarge = false;
    };
    // Sets lastError to `sentence` with the detail of the copy that failed.
    void failCopy(const QString& sentence, const QString& detail);
    // Start-up: lists the library folder for what an interrupted save or
    // import left there: temporary files always, pictures no preset names
    // only when the presets are known (see m_libraryAttributable). Nothing is
    // removed or even sorted here.
    void findInterruptedWork(bool presetsFileRead);
    // Notes in the library that its presets file was moved aside as
    // `backupName`: from then on no start takes a picture or render folder of
    // it for unused, whatever becomes of the backup.
    void markPresetsMovedAside(const QString& backupName);
    // What an entry of the library folder listed at the start is, by its
    // name: a temporary file, a picture we named, or none (nothing to remove).
    std::optional<Leftover> sortLeftover(const Leftover& item) const;
    // Hands the next batch of leftovers, checked against the presets now, to a worker.
    void removeNextLeftovers();
    // Whether `item` is still unused by anything the engine holds now.
    bool isStillLeftover(const Leftover& item);

    Services m_services;
    // One desktop call at a time (they run on workers), and a picture switch
    // an apply started after is dropped: the apply's pictures stay.
    std::shared_ptr<DesktopCallGate> m_desktopCalls;
    PictureSwitcher* m_switcher = nullptr;
    // The picture each display was last given (apply or switch), by this run
    // or an earlier one: kept in the user defaults (DesktopPictureRecord).
    QHash<quint32, RecordedPicture> m_desktopPictures;
    // The desktop's answer to pictureSession(), asked once.
    std::optional<std::optional<QString>> m_pictureSession;
    bool m_pictureSwitchingStarted = false;
    PresetStore m_store;
    bool m_usesDefaultLibrary = false;
    std::optional<QString> m_legacyLibraryPath;
    bool m_presetsWriteBlocked = false;
    // Whether every picture and render folder of the library belongs to a
    // preset of the presets file read at the start: false without a presets
    // file that was read, while a backup of one exists, and for good once one
    // was moved aside (its pictures are never taken for unused).
    bool m_libraryAttributable = false;
    // What the start listed (the library folder's entries, unsorted, and the
    // orphaned render folders), gone through from m_leftoverNext on.
    QList<Leftover> m_leftovers;
    qsizetype m_leftoverNext = 0;
    bool m_leftoverRemovalStarted = false;
    bool m_leftoverNamesStale = true;
    QSet<QString> m_leftoverNamesInUse;  // file names and ids the presets hold, rebuilt when they change
    std::shared_ptr<std::atomic<bool>> m_leftoverStop = std::make_shared<std::atomic<bool>>(false);

    QList<DisplayInfo> m_connectedScreens;
    std::optional<QRectF> m_totalCanvas = QRectF(0, 0, 0, 0);
    std::optional<QRectF> m_previewBounds = QRectF(0, 0, 0, 0);
    QList<SavedPreset> m_presets;
    QList<SavedPreset> m_storedPresets; // what the presets file holds, as last read or written
    QFuture<PresetWriteOutcome> m_presetWrite; // the last write on a worker
    quint64 m_presetWrites = 0;          // writes asked for so far
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastErrorDetail;
    std::optional<QUuid> m_activePresetId;
    bool m_needsLegacyImport = false;
    bool m_canOfferLegacyImport = false;
    bool m_canRemoveLegacyLibrary = false;
    bool m_hasDismissedLegacyImport = false;
    bool m_isApplying = false;
    // Applies begun in this process, so that work started before one can tell.
    quint64 m_appliesBegun = 0;
    std::optional<QString> m_lastDisplaySetupKey;
    TaskHandlePtr m_displayWatch;
    TaskHandlePtr m_pendingSetupCheck;
    std::optional<QString> m_lastPortLayoutKey;
    bool m_needsRenderAfterArranging = false;
    std::optional<QString> m_importNotice;
    QFuture<void> m_importTurn;          // finished once the last import asked for has ended
    PendingWork* m_pendingWork = new PendingWork(this);
};

} // namespace lunessa
