// Applying a preset, the apply guard and the static pipeline.

#include "engine/WallpaperManager.h"

#include "engine/DesktopCallGate.h"
#include "engine/SliceRenderer.h"
#include "engine/WallpaperError.h"
#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "model/WallpaperFilenames.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <numeric>

#include <QCoro/QCoroFuture>

namespace lunessa {

// Puts a saved preset on the connected displays and holds the guard that lets one apply run at a
// time. A static preset goes from library lookup through beginApply() and a decode to runStatic(),
// which converts the image, renders a file per display, hands the results to setPictures() and
// then clears old files. A dynamic preset leaves early for its own branch. Whoever gets true from
// beginApply() creates an ApplyScope at once, so each way out clears m_isApplying. The pipelines
// report failure through m_lastError rather than a return value. The manager may be destroyed
// during any wait, hence the QPointer checks.
WallpaperManager::ApplyScope::~ApplyScope()
{
    // A coroutine that returns because the manager has gone still ends its scope here, so
    // m_manager has to read as null by then.
    if (m_manager)
        m_manager->setIsApplying(false);
}

// Gives a path only if the name resolves inside the library and a regular file is there. A
// rejected name, a missing file and a directory all give nullopt.
std::optional<QString> WallpaperManager::existingLibraryFile(const QString& fileName) const
{
    std::optional<QString> path = libraryFilePath(libraryDirectory(), fileName);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

// The parameters are taken by value because the coroutine uses them after the caller's own
// variables may have gone. A failed decode is logged here and returned as a null image; the
// message for the user is left to the caller.
QCoro::Task<CanvasImage> WallpaperManager::loadLibraryImage(QString path, double imageScale,
                                                            QList<RenderSpec> slices)
{
    // Decoding a large photograph takes a while; keep the interface moving.
    const double factor = outputPerSourcePixel(imageScale);
    // Stays an empty function when no slices are given, as in the light/dark branch. The lambda
    // holds its own copy of the slices because it runs on a worker.
    VisiblePart visible;
    if (!slices.isEmpty())
        visible = [slices](QSize fullSize) { return sampledSourceRect(fullSize, slices); };
    // Every future is awaited from a named variable: GCC 12 corrupts the heap
    // with temporaries inside a co_await expression (and with co_await inside ?:).
    QFuture<CanvasImage> loading =
        runOnWorker([path, factor, visible] { return loadImageForCanvas(path, factor, visible); });
    CanvasImage image = co_await loading;
    if (image.image.isNull())
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Loading image %1 failed: %2").arg(QFileInfo(path).fileName(), image.error);
    co_return image;
}

// One decode serves all displays, so the densest one decides. With an image scale of 0.5 and
// displays at 1 and 2, the factor is 0.5 * 2 = 1. The sign of the scale is dropped.
double WallpaperManager::outputPerSourcePixel(double imageScale) const
{
    double deviceScale = 0;
    for (const DisplayInfo& info : m_connectedScreens)
        deviceScale = std::max(deviceScale, info.screen.backingScaleFactor);
    // With no display, or none with a positive scale, the factor is 1 whatever the image scale.
    if (!(deviceScale > 0))
        return 1;
    return std::abs(imageScale) * deviceScale;
}

// Returns true only when the apply ran to its end and left no error. A refused apply, a missing
// picture or a single display that failed all give false.
QCoro::Task<bool> WallpaperManager::applyPreset(SavedPreset preset)
{
    // beginApply() would refuse too, but this test comes before the missing-file report, whose
    // error would otherwise land in the apply already running and make it count as failed.
    if (m_isApplying)
        co_return false;
    if (preset.isDynamic) {
        // The guard is not taken here: the dynamic branch calls beginApply() itself and would be
        // refused by a flag set at this point.
        const bool applied = co_await applyDynamicPreset(preset);
        co_return applied;
    }

    // A missing file changes nothing but is explained. Otherwise the guard is
    // taken before the decode, so a second apply while a large image decodes
    // is refused and the apply controls show the work.
    const std::optional<QString> path = existingLibraryFile(preset.imageFilename);
    if (!path) {
        reportMissingPictures(preset, 1);
        co_return false;
    }
    if (!beginApply())
        co_return false;
    ApplyScope scope(this);
    // Every step after a wait first checks that the engine still exists.
    QPointer<WallpaperManager> self(this);
    // Only the part of the photograph the displays show is decoded; should
    // the displays change during the decode, it is read again for them.
    const auto slices = [&] {
        // Only the geometry of the targets matters for the specs, so folder and file names are
        // left empty.
        return staticSpecs(makeRenderTargets(QString(), [](quint32) { return QString(); }), preset.isFlipped,
                           preset.offsetX, preset.offsetY, preset.scale, preset.previewScale);
    };
    CanvasImage loaded;
    // Two attempts at most. The loop ends early on a failed decode, on a complete image, which
    // suits any set of displays, or when the slices are unchanged. If the displays change again
    // during the second decode, its result is used as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QList<RenderSpec> wanted = slices();
        QCoro::Task<CanvasImage> loading = loadLibraryImage(*path, preset.scale, wanted);
        loaded = co_await std::move(loading);
        if (!self)
            co_return false;
        if (loaded.image.isNull() || !loaded.isPartial() || slices() == wanted)
            break;
    }
    if (loaded.image.isNull()) {
        setLastError(loaded.tooLarge ? tooLargeImageText() : tr("The image couldn't be read."));
        co_return false;
    }
    // Handed on, not copied: the render's worker holds the last reference, so
    // the bitmap of hundreds of megabytes is freed there, not here.
    co_await runStatic(std::move(loaded.image), loaded.fullSize, preset.isFlipped, preset.offsetX, preset.offsetY,
                       preset.scale, preset.previewScale, loaded.wholeSize, loaded.region);
    // self is tested first because the manager may have gone during runStatic(), and m_lastError
    // could not be read then.
    co_return self && !m_lastError.has_value();
}

// Sets the error without taking the guard, so m_isApplying is untouched. The number of missing
// files goes to the log only.
void WallpaperManager::reportMissingPictures(const SavedPreset& preset, int missing)
{
    qCWarning(lcWallpaper).noquote()
        << QStringLiteral("Applying %1 failed: %2 image file(s) missing or unreadable")
               .arg(uuidString(preset.id))
               .arg(missing);
    // Nothing changed on the desktop, but the user asked for it: say why.
    setLastError(preset.isDynamic
                     ? tr("'%1' couldn't be applied because some of its pictures are missing or can't be read.")
                           .arg(preset.name)
                     : tr("'%1' couldn't be applied because its picture is missing or can't be read.")
                           .arg(preset.name));
}

QCoro::Task<void> WallpaperManager::refreshAndReapply()
{
    // Comes first so that the slices and targets of the new apply are computed from the current
    // displays.
    refreshScreens();
    if (!m_activePresetId)
        co_return;
    const QUuid id = *m_activePresetId;
    for (const SavedPreset& preset : m_presets) {
        if (preset.id == id) {
            // Returning straight after the wait matters: m_presets may have changed meanwhile, so
            // the loop must not go on. The preset itself is passed by value. An active ID that is
            // not in the list applies nothing.
            co_await applyPreset(preset);
            co_return;
        }
    }
}

// True means the caller now owns the flag and has to release it through an ApplyScope. A refusal
// changes nothing, not even the last error.
bool WallpaperManager::beginApply()
{
    if (m_isApplying) {
        qCInfo(lcWallpaper) << "Apply ignored: another apply is still running";
        return false;
    }
    setIsApplying(true);
    ++m_appliesBegun;
    // Clears what an earlier apply left, so that applyPreset() can judge this one by m_lastError
    // at the end.
    setLastError(std::nullopt);
    return true;
}

// Throws on an empty image or a failed conversion, so a returned bitmap is never null. Callers on
// a worker turn the exception into text.
QImage WallpaperManager::cgImageForRendering(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw WallpaperError(WallpaperError::Case::imageConversionFailed);
    // The formats the painter samples from without a per-pixel conversion.
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // An image already in the right format is shared, not copied; an opaque RGB888 image, for
    // example, becomes RGB32.
    QImage bitmap = image.format() == format ? image : image.convertToFormat(format);
    if (bitmap.isNull())
        throw WallpaperError(WallpaperError::Case::imageConversionFailed);
    return bitmap;
}

// Copies what a render needs from each display, in the order of m_connectedScreens, so workers
// need not touch the manager. staticSpecs() keeps that order, and renderTargets() pairs the two
// lists by index.
QList<WallpaperManager::RenderTarget>
WallpaperManager::makeRenderTargets(const QString& folder, const std::function<QString(quint32)>& fileName) const
{
    QList<RenderTarget> targets;
    const QDir dir(folder);
    for (const DisplayInfo& info : m_connectedScreens) {
        RenderTarget target;
        target.displayID = info.displayID;
        target.frame = info.frame;
        target.deviceScale = info.screen.backingScaleFactor;
        target.pixelSize = info.screen.pixelSize;
        target.colorSpace = info.screen.colorSpace;
        target.outputPath = dir.filePath(fileName(info.displayID));
        targets.append(target);
    }
    return targets;
}

// Results are keyed by display ID, not position, because the displays may change before they are
// used. A display that fails gets a failure entry and the others carry on.
WallpaperManager::RenderResults WallpaperManager::renderTargets(const QList<RenderTarget>& targets,
                                                                const QList<RenderSpec>& specs, const QImage& source)
{
    const qsizetype count = std::min(targets.size(), specs.size());
    // Every display's slice is drawn, encoded and written on its own thread;
    // the encoder spreads a large slice over the idle cores as well.
    QList<qsizetype> indices(count);
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    // The encoders' output buffers of one slice serve the next once written.
    const auto buffers = std::make_shared<PngWriter::Buffers>();
    const QList<RenderResult> outcomes = mappedOnWorkers<QList<RenderResult>>(indices, [&](qsizetype i) {
        const RenderTarget& target = targets[i];
        try {
            // writePngFile() returns an error text, or nullopt on success; renderSlice() may
            // throw, which the catch below turns into a failure for this display alone.
            if (const std::optional<QString> error = writePngFile(renderSlice(source, specs[i]), target.outputPath, buffers))
                return RenderResult::failure(QStringLiteral("cannot write %1: %2").arg(target.outputPath, *error));
            return RenderResult::success(target.outputPath);
        } catch (const std::exception& error) {
            return RenderResult::failure(QString::fromUtf8(error.what()));
        }
    });
    RenderResults results;
    for (qsizetype i = 0; i < count; ++i)
        results.insert(targets[i].displayID, outcomes[i]);
    return results;
}

QCoro::Task<void> WallpaperManager::applyStatic(QImage image, bool isFlipped, double offsetX, double offsetY,
                                                double scale, double previewScale)
{
    if (!beginApply())
        co_return;
    ApplyScope scope(this);
    // Read before the move below empties the image. As the size equals the bitmap's, runStatic()
    // treats the image as neither reduced nor cropped.
    const QSize fullSize = image.size();
    co_await runStatic(std::move(image), fullSize, isFlipped, offsetX, offsetY, scale, previewScale);
}

// Offset, scale and flip are the same for all displays; frame, device scale, pixel size and colour
// space come from the target. applyPreset() also compares these lists to notice that the displays
// changed during a decode.
QList<RenderSpec> WallpaperManager::staticSpecs(const QList<RenderTarget>& targets, bool isFlipped, double offsetX,
                                                double offsetY, double scale, double previewScale) const
{
    QList<RenderSpec> specs;
    for (const RenderTarget& target : targets) {
        RenderSpec spec;
        spec.screenFrame = target.frame;
        spec.totalCanvas = m_totalCanvas.value_or(QRectF());
        spec.offset = QSizeF(offsetX, offsetY);
        spec.imageScale = scale;
        spec.previewScale = previewScale;
        spec.isFlipped = isFlipped;
        spec.deviceScale = target.deviceScale;
        spec.screenPixelSize = target.pixelSize;
        spec.colorSpace = target.colorSpace;
        specs.append(spec);
    }
    return specs;
}

// The caller must already hold the guard and an ApplyScope. fullSize may exceed the bitmap's size
// when the decode reduced it; a non-empty region means that only part of the photograph was
// decoded.
QCoro::Task<void> WallpaperManager::runStatic(QImage image, QSize fullSize, bool isFlipped, double offsetX,
                                              double offsetY, double scale, double previewScale, QSize wholeSize,
                                              QRect region)
{
    QPointer<WallpaperManager> self(this);
    // Converting a large image is real work: off the GUI thread, unless the
    // image is already in the form the renderer takes.
    struct Converted {
        QImage bitmap;
        QString error;
    };
    const auto convert = [](const QImage& source) -> Converted {
        try {
            return {cgImageForRendering(source), {}};
        } catch (const std::exception& error) {
            return {{}, QString::fromUtf8(error.what())};
        }
    };
    // Must match the format choice in cgImageForRendering(), or a real conversion would run on the
    // GUI thread. A null image counts as not ready and gets its error from the worker.
    const bool ready = !image.isNull()
        && image.format() == (image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    Converted converted;
    if (ready)
        converted = convert(image);
    else {
        QFuture<Converted> converting = runOnWorker([convert, source = image] { return convert(source); });
        converted = co_await converting;
        if (!self)
            co_return;
    }
    if (converted.bitmap.isNull()) {
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Converting source image failed: %1").arg(converted.error);
        setLastError(tr("The image couldn't be read."));
        co_return;
    }

    const QString folder = staticRenderFolder();
    // One timestamp for the whole apply; the display ID tells the names apart.
    const qint64 timestamp = clock().nowMs();
    const QList<RenderTarget> targets = makeRenderTargets(
        folder, [timestamp](quint32 id) { return WallpaperFilenames::staticRenderName(id, timestamp); });
    QList<RenderSpec> specs = staticSpecs(targets, isFlipped, offsetX, offsetY, scale, previewScale);
    for (RenderSpec& spec : specs) {
        if (!region.isEmpty()) {
            spec.sourcePixelSize = fullSize;
            spec.sourceWholeSize = wholeSize;
            spec.sourceRegion = region;
        } else if (fullSize != converted.bitmap.size()) {
            // A photograph of 8000 by 4000 decoded at 4000 by 2000 passes on 8000 by 4000 here.
            // When the sizes match, the field keeps its default.
            spec.sourcePixelSize = fullSize;
        }
    }

    QFuture<RenderResults> rendering = runOnWorker([targets, specs, bitmap = std::move(converted.bitmap)] {
            workerCheckpoint("render");
            return renderTargets(targets, specs, bitmap);
        });
    // When no conversion was needed, image still shares its pixels with the bitmap just moved to
    // the worker. Dropping it here lets them be freed there.
    image = QImage();
    const RenderResults results = co_await rendering;
    if (!self)
        co_return;

    // The screens may have changed while the render ran: match them by ID now.
    DesktopPictureOptions options;
    options.scaling = PictureScaling::Stretch;
    QCoro::Task<QSet<quint32>> setting = setDesktopImages(results, options);
    const QSet<quint32> succeeded = co_await std::move(setting);
    if (!self)
        co_return;
    followPictures(results, succeeded);
    // Comes after the desktop call has answered, since until then the old files may still be on
    // show.
    removeOldWallpaperFiles(folder, results, succeeded, &WallpaperFilenames::staleWallpaperFiles);
}

QCoro::Task<QSet<quint32>> WallpaperManager::setDesktopImages(RenderResults results, DesktopPictureOptions options)
{
    QCoro::Task<QSet<quint32>> task = setPictures(std::move(results), options, "The wallpaper couldn't be set on %1.");
    const QSet<quint32> succeeded = co_await std::move(task);
    co_return succeeded;
}

// Differs from setDesktopImages() only in the sentence shown on failure. The time-based pipeline
// uses this one, the light/dark pipeline the other.
QCoro::Task<QSet<quint32>> WallpaperManager::setDynamicDesktopImages(RenderResults results,
                                                                     DesktopPictureOptions options)
{
    QCoro::Task<QSet<quint32>> task =
        setPictures(std::move(results), options, "The dynamic wallpaper couldn't be set on %1.");
    const QSet<quint32> succeeded = co_await std::move(task);
    co_return succeeded;
}

// Returns the IDs of the displays that took their picture, or an empty set if the manager went
// away during the call. failureSentence is read after a wait, so it must point to text that lives
// on, such as a literal.
QCoro::Task<QSet<quint32>> WallpaperManager::setPictures(RenderResults results, DesktopPictureOptions options,
                                                         const char* failureSentence)
{
    // A copy, because the indices in requestOfScreen must still fit after the wait, even if
    // displays come or go.
    const QList<DisplayInfo> screens = m_connectedScreens;
    QPointer<WallpaperManager> self(this);

    // One call for every display that has a picture: desktops that compose
    // all displays into one image need them together.
    QList<DesktopPictureRequest> requests;
    // Maps a position in screens to one in requests. If the second of three displays failed to
    // render, the requests hold the first and third, and the map is 0 to 0 and 2 to 1.
    QHash<qsizetype, qsizetype> requestOfScreen;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const auto found = results.constFind(screens[i].displayID);
        if (found == results.constEnd() || !found->ok())
            continue;
        const DesktopPictureRequest request = desktopRequest(screens[i], *found, options);
        requestOfScreen.insert(i, requests.size());
        requests.append(request);
    }
    // The desktop call composes pictures and runs external commands with
    // timeouts of seconds: on a worker. Backends take and return values.
    QList<DesktopPictureOutcome> outcomes;
    if (!requests.isEmpty()) {
        // These shared pointers keep the backend and the gate alive for the worker if the manager
        // is destroyed during the call.
        std::shared_ptr<DesktopPictureSetter> desktop = m_services.desktop;
        std::shared_ptr<DesktopCallGate> gate = m_desktopCalls;
        QFuture<QList<DesktopPictureOutcome>> setting =
            runOnWorker([gate, desktop, requests] { return gate->apply(*desktop, requests); });
        outcomes = co_await setting;
        if (!self)
            co_return QSet<quint32>();
    }

    QSet<quint32> succeeded;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const DisplayInfo& info = screens[i];
        const QString name = info.screen.localizedName;
        const auto found = results.constFind(info.displayID);
        if (found == results.constEnd()) {
            qCInfo(lcWallpaper).noquote() << QStringLiteral("Display %1 connected during render, skipped").arg(name);
            continue;
        }
        QString error = found->error;
        if (found->ok()) {
            const qsizetype r = requestOfScreen.value(i, -1);
            // Catches a backend that returns too few outcomes: with two requests and one outcome,
            // the second display has r = 1 and is reported as failed.
            if (r < 0 || r >= outcomes.size())
                error = QStringLiteral("the desktop gave no answer for this display");
            else
                error = outcomes[r].error;
        }
        if (error.isEmpty()) {
            succeeded.insert(info.displayID);
            continue;
        }
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Applying wallpaper to %1 failed: %2").arg(name, error);
        // Each failure replaces the message before it, so the user sees the last failed display
        // while the log names them all.
        setLastError(tr(failureSentence).arg(name));
    }
    co_return succeeded;
}

} // namespace lunessa
