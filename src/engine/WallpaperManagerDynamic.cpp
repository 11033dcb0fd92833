// The time-based and light/dark pipelines, and the dynamic branch of applyPreset().
//
// Background work is started in a statement of its own and then awaited:
// GCC 12 destroys the captures of a lambda written inside a co_await
// expression twice.

#include "engine/WallpaperManager.h"

#include "engine/DynamicRendering.h"
#include "engine/WallpaperError.h"
#include "model/WallpaperFilenames.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Translations.h"

#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace lunessa {

namespace {

// The bitmaps to render from, converted once for every display; the first
// failure's English text otherwise.
struct ConvertedImages {
    QList<QImage> bitmaps;
    QString error;
};

ConvertedImages convertForRendering(const QList<QImage>& images)
{
    ConvertedImages out;
    try {
        for (const QImage& image : images)
            out.bitmaps.append(WallpaperManager::cgImageForRendering(image));
    } catch (const std::exception& error) {
        out.bitmaps.clear();
        out.error = QString::fromUtf8(error.what());
    }
    return out;
}

} // namespace

QCoro::Task<bool> WallpaperManager::applyDynamicPreset(SavedPreset preset)
{
    // A missing file changes nothing. Otherwise the guard is taken before the
    // decodes, so a second apply meanwhile is refused.
    const QList<qsizetype> order = timeOrder(preset.timeVariants);
    QList<TimeVariant> sorted;
    QStringList paths;
    for (qsizetype position : order) {
        const TimeVariant& variant = preset.timeVariants[position];
        const std::optional<QString> path = existingLibraryFile(variant.imageFilename);
        if (!path)
            co_return false;
        sorted.append(variant);
        paths.append(*path);
    }
    if (!beginApply())
        co_return false;
    ApplyScope scope(this);
    // Load in time order, each image reduced as far as its own scale allows.
    QList<QImage> images;
    QList<QSize> fullSizes;
    QPointer<WallpaperManager> guard(this);
    for (qsizetype k = 0; k < sorted.size(); ++k) {
        QCoro::Task<CanvasImage> loading = loadLibraryImage(paths[k], sorted[k].scale);
        CanvasImage image = co_await std::move(loading);
        if (!guard)
            co_return false;
        if (image.image.isNull()) {
            setLastError(tr("One of the images couldn't be read."));
            co_return false;
        }
        images.append(std::move(image.image));
        fullSizes.append(image.fullSize);
    }

    if (preset.isAppearanceBased && images.size() == 2) {
        // The later of the two (12:00) is the light image, the earlier (00:00) the dark one.
        co_await runAppearance(preset, images[1], fullSizes[1], images[0], fullSizes[0], sorted[1], sorted[0]);
    } else {
        SavedPreset ordered = preset;
        ordered.timeVariants = sorted;
        co_await runDynamic(ordered, images, fullSizes);
    }
    if (!guard)
        co_return false;
    co_return !m_lastError.has_value();
}

static QList<QSize> pixelSizes(const QList<QImage>& images)
{
    QList<QSize> sizes;
    for (const QImage& image : images)
        sizes.append(image.size());
    return sizes;
}

QCoro::Task<void> WallpaperManager::applyDynamic(SavedPreset wallpaper, QList<QImage> images, double previewScale)
{
    // Every slice takes its settings from its own variant; the count check
    // below leaves no image without one.
    Q_UNUSED(previewScale);
    if (!beginApply())
        co_return;
    ApplyScope scope(this);
    const QList<QSize> fullSizes = pixelSizes(images);
    co_await runDynamic(std::move(wallpaper), std::move(images), fullSizes);
}

QCoro::Task<void> WallpaperManager::runDynamic(SavedPreset wallpaper, QList<QImage> images, QList<QSize> fullSizes)
{
    const QList<qsizetype> order = timeOrder(wallpaper.timeVariants);
    QList<TimeVariant> sortedVariants;
    QList<QImage> sortedImages;
    QList<QSize> sortedSizes;
    for (qsizetype position : order) {
        sortedVariants.append(wallpaper.timeVariants[position]);
        if (position < images.size()) {
            sortedImages.append(images[position]);
            sortedSizes.append(fullSizes.value(position, images[position].size()));
        }
    }
    images.clear();
    if (sortedImages.size() != sortedVariants.size() || sortedVariants.isEmpty()) {
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Dynamic apply got %1 images for %2 variants")
                                                .arg(sortedImages.size())
                                                .arg(sortedVariants.size());
        setLastError(tr("The dynamic wallpaper couldn't be set."));
        co_return;
    }

    const std::vector<TimeBasedItem> items = timeBasedItems(sortedVariants, wallpaper.rotationMinutes);

    QPointer<WallpaperManager> guard(this);
    auto conversion = QtConcurrent::run([sortedImages] { return convertForRendering(sortedImages); });
    const ConvertedImages converted = co_await conversion;
    if (!guard)
        co_return;
    sortedImages.clear();
    if (!converted.error.isEmpty()) {
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Converting dynamic source images failed: %1").arg(converted.error);
        setLastError(tr("One of the images couldn't be read."));
        co_return;
    }

    const QRectF canvas = m_totalCanvas.value_or(QRectF());
    const QString folder = dynamicRenderFolderForApply(wallpaper.id);
    const QList<RenderTarget> targets = makeDynamicRenderTargets(folder);
    QList<QList<RenderSpec>> specs;
    for (const RenderTarget& target : targets) {
        QList<RenderSpec> perImage;
        for (qsizetype k = 0; k < sortedVariants.size(); ++k) {
            RenderSpec spec =
                variantRenderSpec(sortedVariants[k], target.frame, canvas, target.deviceScale, target.colorSpace);
            if (sortedSizes[k] != converted.bitmaps[k].size())
                spec.sourcePixelSize = sortedSizes[k];
            perImage.append(spec);
        }
        specs.append(perImage);
    }

    auto render = QtConcurrent::run(
        [targets, specs, bitmaps = converted.bitmaps, items] {
            return renderDynamicTargets(targets, specs, bitmaps, items);
        });
    const RenderResults results = co_await render;
    if (!guard)
        co_return;

    QCoro::Task<QSet<quint32>> setting = setDynamicDesktopImages(results, DesktopPictureOptions{});
    const QSet<quint32> succeeded = co_await std::move(setting);
    if (!guard)
        co_return;
    removeOldWallpaperFiles(folder, results, succeeded, &WallpaperFilenames::staleDynamicFiles);
}

QList<WallpaperManager::RenderTarget> WallpaperManager::makeDynamicRenderTargets(const QString& folder) const
{
    const qint64 timestamp = clock().nowMs();
    return makeRenderTargets(
        folder, [timestamp](quint32 id) { return WallpaperFilenames::dynamicRenderName(id, timestamp); });
}

WallpaperManager::RenderResults WallpaperManager::renderDynamicTargets(const QList<RenderTarget>& targets,
                                                                       const QList<QList<RenderSpec>>& specs,
                                                                       const QList<QImage>& images,
                                                                       const std::vector<TimeBasedItem>& items)
{
    RenderResults results;
    for (qsizetype t = 0; t < targets.size(); ++t) {
        const RenderTarget& target = targets[t];
        try {
            renderTimeBasedFile(images, t < specs.size() ? specs[t] : QList<RenderSpec>(), items,
                                target.outputPath);
            results.insert(target.displayID, RenderResult::success(target.outputPath));
        } catch (const std::exception& error) {
            results.insert(target.displayID, RenderResult::failure(QString::fromUtf8(error.what())));
        }
    }
    return results;
}

QCoro::Task<void> WallpaperManager::applyAppearance(SavedPreset wallpaper, QImage light, QImage dark,
                                                    TimeVariant lightVariant, TimeVariant darkVariant)
{
    if (!beginApply())
        co_return;
    ApplyScope scope(this);
    const QSize lightSize = light.size();
    const QSize darkSize = dark.size();
    co_await runAppearance(std::move(wallpaper), std::move(light), lightSize, std::move(dark), darkSize,
                           std::move(lightVariant), std::move(darkVariant));
}

QCoro::Task<void> WallpaperManager::runAppearance(SavedPreset wallpaper, QImage light, QSize lightSize, QImage dark,
                                                  QSize darkSize, TimeVariant lightVariant, TimeVariant darkVariant)
{

    QPointer<WallpaperManager> guard(this);
    auto conversion = QtConcurrent::run(
        [light = std::move(light), dark = std::move(dark)] { return convertForRendering({light, dark}); });
    const ConvertedImages converted = co_await conversion;
    if (!guard)
        co_return;
    if (!converted.error.isEmpty()) {
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Converting appearance source images failed: %1").arg(converted.error);
        setLastError(tr("One of the images couldn't be read."));
        co_return;
    }

    const QRectF canvas = m_totalCanvas.value_or(QRectF());
    const QString folder = dynamicRenderFolderForApply(wallpaper.id);
    const QList<RenderTarget> targets = makeDynamicRenderTargets(folder);
    QList<RenderSpec> lightSpecs;
    QList<RenderSpec> darkSpecs;
    for (const RenderTarget& target : targets) {
        RenderSpec lightSpec =
            variantRenderSpec(lightVariant, target.frame, canvas, target.deviceScale, target.colorSpace);
        if (lightSize != converted.bitmaps[0].size())
            lightSpec.sourcePixelSize = lightSize;
        lightSpecs.append(lightSpec);
        RenderSpec darkSpec = variantRenderSpec(darkVariant, target.frame, canvas, target.deviceScale, target.colorSpace);
        if (darkSize != converted.bitmaps[1].size())
            darkSpec.sourcePixelSize = darkSize;
        darkSpecs.append(darkSpec);
    }

    auto render = QtConcurrent::run(
        [targets, lightSpecs, darkSpecs, lightBitmap = converted.bitmaps[0], darkBitmap = converted.bitmaps[1]] {
            return renderAppearanceTargets(targets, lightBitmap, lightSpecs, darkBitmap, darkSpecs);
        });
    const RenderResults results = co_await render;
    if (!guard)
        co_return;

    QCoro::Task<QSet<quint32>> setting = setDesktopImages(results, DesktopPictureOptions{});
    const QSet<quint32> succeeded = co_await std::move(setting);
    if (!guard)
        co_return;
    removeOldWallpaperFiles(folder, results, succeeded, &staleAppearanceFiles);
}

WallpaperManager::RenderResults WallpaperManager::renderAppearanceTargets(const QList<RenderTarget>& targets,
                                                                          const QImage& light,
                                                                          const QList<RenderSpec>& lightSpecs,
                                                                          const QImage& dark,
                                                                          const QList<RenderSpec>& darkSpecs)
{
    RenderResults results;
    const qsizetype count = std::min({targets.size(), lightSpecs.size(), darkSpecs.size()});
    for (qsizetype t = 0; t < count; ++t) {
        const RenderTarget& target = targets[t];
        const AppearanceFiles files = appearanceFiles(target.outputPath);
        try {
            renderAppearanceFiles(light, lightSpecs[t], dark, darkSpecs[t], files);
            // The desktops take a plain picture per appearance; the HEIC file
            // beside them carries both with their metadata.
            results.insert(target.displayID, RenderResult::success(files.light, files.dark));
        } catch (const std::exception& error) {
            results.insert(target.displayID, RenderResult::failure(QString::fromUtf8(error.what())));
        }
    }
    return results;
}

} // namespace lunessa
