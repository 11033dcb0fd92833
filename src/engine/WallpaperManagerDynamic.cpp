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
    // Load in time order; a variant whose image cannot be loaded is skipped.
    const QList<qsizetype> order = timeOrder(preset.timeVariants);
    QList<TimeVariant> sorted;
    QList<QImage> images;
    QPointer<WallpaperManager> guard(this);
    for (qsizetype position : order) {
        const TimeVariant& variant = preset.timeVariants[position];
        sorted.append(variant);
        QImage image = co_await loadLibraryImage(variant.imageFilename);
        if (!guard)
            co_return false;
        if (!image.isNull())
            images.append(std::move(image));
    }
    if (images.size() < sorted.size())
        co_return false;
    // Another apply may have started while the images were decoded.
    if (m_isApplying)
        co_return false;

    if (preset.isAppearanceBased && images.size() == 2) {
        // The later of the two (12:00) is the light image, the earlier (00:00) the dark one.
        co_await applyAppearance(preset, images[1], images[0], sorted[1], sorted[0]);
    } else {
        SavedPreset ordered = preset;
        ordered.timeVariants = sorted;
        co_await applyDynamic(ordered, images, preset.previewScale);
    }
    if (!guard)
        co_return false;
    co_return !m_lastError.has_value();
}

QCoro::Task<void> WallpaperManager::applyDynamic(SavedPreset wallpaper, QList<QImage> images, double previewScale)
{
    // Every slice takes its settings from its own variant; the count check
    // below leaves no image without one.
    Q_UNUSED(previewScale);
    if (!beginApply())
        co_return;
    ApplyScope scope(this);

    const QList<qsizetype> order = timeOrder(wallpaper.timeVariants);
    QList<TimeVariant> sortedVariants;
    QList<QImage> sortedImages;
    for (qsizetype position : order) {
        sortedVariants.append(wallpaper.timeVariants[position]);
        if (position < images.size())
            sortedImages.append(images[position]);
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
        for (const TimeVariant& variant : sortedVariants)
            perImage.append(
                variantRenderSpec(variant, target.frame, canvas, target.deviceScale, target.colorSpace));
        specs.append(perImage);
    }

    auto render = QtConcurrent::run(
        [targets, specs, bitmaps = converted.bitmaps, items] {
            return renderDynamicTargets(targets, specs, bitmaps, items);
        });
    const RenderResults results = co_await render;
    if (!guard)
        co_return;

    const QSet<quint32> succeeded = setDynamicDesktopImages(results, DesktopPictureOptions{});
    followPictures(results, succeeded);
    removeOldWallpaperFiles(folder, results, succeeded, &staleDynamicRenderFiles);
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
            // Beside the HEIC file, a plain picture of every image for the desktops.
            const QStringList pictures = timeBasedPictures(target.outputPath, images.size());
            renderTimeBasedFile(images, t < specs.size() ? specs[t] : QList<RenderSpec>(), items,
                                target.outputPath, pictures);
            results.insert(target.displayID,
                           RenderResult::success(target.outputPath, {}, pictureSchedule(items, pictures)));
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
        lightSpecs.append(
            variantRenderSpec(lightVariant, target.frame, canvas, target.deviceScale, target.colorSpace));
        darkSpecs.append(variantRenderSpec(darkVariant, target.frame, canvas, target.deviceScale, target.colorSpace));
    }

    auto render = QtConcurrent::run(
        [targets, lightSpecs, darkSpecs, lightBitmap = converted.bitmaps[0], darkBitmap = converted.bitmaps[1]] {
            return renderAppearanceTargets(targets, lightBitmap, lightSpecs, darkBitmap, darkSpecs);
        });
    const RenderResults results = co_await render;
    if (!guard)
        co_return;

    const QSet<quint32> succeeded = setDesktopImages(results, DesktopPictureOptions{});
    followPictures(results, succeeded);
    removeOldWallpaperFiles(folder, results, succeeded, &staleDynamicRenderFiles);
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
