// Applying a preset, the apply guard and the static pipeline.

#include "engine/WallpaperManager.h"

#include "engine/SliceRenderer.h"
#include "engine/WallpaperError.h"
#include "model/AtomicFileWrite.h"
#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "model/WallpaperFilenames.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Translations.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace lunessa {

WallpaperManager::ApplyScope::~ApplyScope()
{
    m_manager->setIsApplying(false);
}

QCoro::Task<QImage> WallpaperManager::loadLibraryImage(QString fileName)
{
    const std::optional<QString> path = libraryFilePath(libraryDirectory(), fileName);
    if (!path)
        co_return QImage();
    // Decoding a large photograph takes a while; keep the interface moving.
    const QString file = *path;
    // Every future is awaited from a named variable: GCC 12 corrupts the heap
    // with temporaries inside a co_await expression (and with co_await inside ?:).
    QFuture<QImage> loading = QtConcurrent::run([file] { return loadImage(file); });
    QImage image = co_await loading;
    co_return image;
}

QCoro::Task<bool> WallpaperManager::applyPreset(SavedPreset preset)
{
    if (m_isApplying)
        co_return false;
    if (preset.isDynamic) {
        const bool applied = co_await applyDynamicPreset(preset);
        co_return applied;
    }

    const QImage image = co_await loadLibraryImage(preset.imageFilename);
    if (image.isNull())
        co_return false;
    // Another apply may have started while the image was decoded.
    if (m_isApplying)
        co_return false;
    co_await applyStatic(image, preset.isFlipped, preset.offsetX, preset.offsetY, preset.scale, preset.previewScale);
    co_return !m_lastError.has_value();
}

QCoro::Task<void> WallpaperManager::refreshAndReapply()
{
    refreshScreens();
    if (!m_activePresetId)
        co_return;
    const QUuid id = *m_activePresetId;
    for (const SavedPreset& preset : m_presets) {
        if (preset.id == id) {
            co_await applyPreset(preset);
            co_return;
        }
    }
}

bool WallpaperManager::beginApply()
{
    if (m_isApplying) {
        qCInfo(lcWallpaper) << "Apply ignored: another apply is still running";
        return false;
    }
    setIsApplying(true);
    setLastError(std::nullopt);
    return true;
}

QImage WallpaperManager::cgImageForRendering(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw WallpaperError(WallpaperError::Case::imageConversionFailed);
    // The formats the painter samples from without a per-pixel conversion.
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage bitmap = image.format() == format ? image : image.convertToFormat(format);
    if (bitmap.isNull())
        throw WallpaperError(WallpaperError::Case::imageConversionFailed);
    return bitmap;
}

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
        target.colorSpace = info.screen.colorSpace;
        target.outputPath = dir.filePath(fileName(info.displayID));
        targets.append(target);
    }
    return targets;
}

WallpaperManager::RenderResults WallpaperManager::renderTargets(const QList<RenderTarget>& targets,
                                                                const QList<RenderSpec>& specs, const QImage& source)
{
    RenderResults results;
    const qsizetype count = std::min(targets.size(), specs.size());
    for (qsizetype i = 0; i < count; ++i) {
        const RenderTarget& target = targets[i];
        try {
            const QByteArray png = pngData(renderSlice(source, specs[i]));
            if (const std::optional<QString> error = writeFileAtomically(target.outputPath, png)) {
                results.insert(target.displayID,
                               RenderResult::failure(QStringLiteral("cannot write %1: %2").arg(target.outputPath, *error)));
                continue;
            }
            results.insert(target.displayID, RenderResult::success(target.outputPath));
        } catch (const std::exception& error) {
            results.insert(target.displayID, RenderResult::failure(QString::fromUtf8(error.what())));
        }
    }
    return results;
}

QCoro::Task<void> WallpaperManager::applyStatic(QImage image, bool isFlipped, double offsetX, double offsetY,
                                                double scale, double previewScale)
{
    if (!beginApply())
        co_return;
    ApplyScope scope(this);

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
    const bool ready = !image.isNull()
        && image.format() == (image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    Converted converted;
    if (ready)
        converted = convert(image);
    else {
        QFuture<Converted> converting = QtConcurrent::run([convert, source = image] { return convert(source); });
        converted = co_await converting;
    }
    if (converted.bitmap.isNull()) {
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Converting source image failed: %1").arg(converted.error);
        setLastError(tr("The image couldn't be read."));
        co_return;
    }

    const QRectF canvas = m_totalCanvas.value_or(QRectF());
    const QString folder = staticRenderFolder();
    const qint64 timestamp = clock().nowMs();
    const QList<RenderTarget> targets = makeRenderTargets(
        folder, [timestamp](quint32 id) { return WallpaperFilenames::staticRenderName(id, timestamp); });
    QList<RenderSpec> specs;
    for (const RenderTarget& target : targets) {
        RenderSpec spec;
        spec.screenFrame = target.frame;
        spec.totalCanvas = canvas;
        spec.offset = QSizeF(offsetX, offsetY);
        spec.imageScale = scale;
        spec.previewScale = previewScale;
        spec.isFlipped = isFlipped;
        spec.deviceScale = target.deviceScale;
        spec.colorSpace = target.colorSpace;
        specs.append(spec);
    }

    QFuture<RenderResults> rendering = QtConcurrent::run(
        [targets, specs, bitmap = converted.bitmap] { return renderTargets(targets, specs, bitmap); });
    const RenderResults results = co_await rendering;

    // The screens may have changed while the render ran: match them by ID now.
    DesktopPictureOptions options;
    options.scaling = PictureScaling::Stretch;
    const QSet<quint32> succeeded = setDesktopImages(results, options);
    followPictures(results, succeeded);
    removeOldWallpaperFiles(folder, results, succeeded, &WallpaperFilenames::staleWallpaperFiles);
}

QSet<quint32> WallpaperManager::setDesktopImages(const RenderResults& results, const DesktopPictureOptions& options)
{
    return setPictures(results, options, "The wallpaper couldn't be set on %1.");
}

QSet<quint32> WallpaperManager::setDynamicDesktopImages(const RenderResults& results,
                                                        const DesktopPictureOptions& options)
{
    return setPictures(results, options, "The dynamic wallpaper couldn't be set on %1.");
}

QSet<quint32> WallpaperManager::setPictures(const RenderResults& results, const DesktopPictureOptions& options,
                                            const char* failureSentence)
{
    const QList<DisplayInfo> screens = m_connectedScreens;

    // One call for every display that has a picture: desktops that compose
    // all displays into one image need them together.
    QList<DesktopPictureRequest> requests;
    QHash<qsizetype, qsizetype> requestOfScreen;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const auto found = results.constFind(screens[i].displayID);
        if (found == results.constEnd() || !found->ok())
            continue;
        const DesktopPictureRequest request = desktopRequest(screens[i], *found, options);
        requestOfScreen.insert(i, requests.size());
        requests.append(request);
    }
    QList<DesktopPictureOutcome> outcomes;
    if (!requests.isEmpty())
        outcomes = m_services.desktop->setDesktopImages(requests);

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
        setLastError(tr(failureSentence).arg(name));
    }
    return succeeded;
}

} // namespace lunessa
