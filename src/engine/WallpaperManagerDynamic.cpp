// The time-based and light/dark pipelines, and the dynamic branch of applyPreset().
//
// Background work is started in a statement of its own and then awaited:
// GCC 12 destroys the captures of a lambda written inside a co_await
// expression twice.

#include "engine/WallpaperManager.h"

#include "engine/DynamicRendering.h"
#include "engine/DynamicWallpaper.h"
#include "engine/SliceRenderer.h"
#include "engine/WallpaperError.h"
#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "model/WallpaperFilenames.h"
#include "platform/images/HeicWriter.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <map>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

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
    const QList<qsizetype> order = timeOrder(preset.timeVariants);
    QList<TimeVariant> sorted;
    QStringList paths;
    for (qsizetype position : order) {
        const TimeVariant& variant = preset.timeVariants[position];
        sorted.append(variant);
        if (const std::optional<QString> path = existingLibraryFile(variant.imageFilename))
            paths.append(*path);
    }
    if (sorted.isEmpty()) {
        refuseDynamicImageCount(0, 0);
        co_return false;
    }
    // A missing file changes nothing but is explained.
    if (paths.size() < sorted.size()) {
        reportMissingPictures(preset, int(sorted.size() - paths.size()));
        co_return false;
    }
    QPointer<WallpaperManager> guard(this);

    if (preset.isAppearanceBased && sorted.size() == 2) {
        // The guard is taken before the decodes, so a second apply meanwhile
        // is refused. Each image is reduced as far as its own scale allows.
        if (!beginApply())
            co_return false;
        ApplyScope scope(this);
        QList<QImage> images;
        QList<QSize> fullSizes;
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
        // The later of the two (12:00) is the light image, the earlier (00:00) the dark one.
        co_await runAppearance(preset, images[1], fullSizes[1], images[0], fullSizes[0], sorted[1], sorted[0]);
        if (!guard)
            co_return false;
        co_return !m_lastError.has_value();
    }

    // Time-based: the images are read one at a time while the files are
    // written, after the guard is taken. Up front only their headers are
    // checked, so an unreadable file ends the apply before anything is drawn.
    for (const QString& path : paths) {
        if (!orientedPixelSize(path)) {
            qCWarning(lcWallpaper).noquote() << QStringLiteral("Cannot read the image %1").arg(path);
            setLastError(tr("One of the images couldn't be read."));
            co_return false;
        }
    }
    if (m_isApplying)
        co_return false;
    SavedPreset ordered = preset;
    ordered.timeVariants = sorted;
    const DynamicSourceProvider source = [paths](qsizetype k) -> DynamicSource {
        try {
            return {cgImageForRendering(loadImage(paths[k])), {}};
        } catch (const std::exception& error) {
            return {{}, QStringLiteral("%1: %2").arg(paths[k], QString::fromUtf8(error.what()))};
        }
    };
    QCoro::Task<void> applying = applyTimeBased(ordered, source);
    co_await applying;
    if (!guard)
        co_return false;
    co_return !m_lastError.has_value();
}

void WallpaperManager::refuseDynamicImageCount(qsizetype images, qsizetype variants)
{
    if (!beginApply())
        return;
    ApplyScope scope(this);
    qCWarning(lcWallpaper).noquote()
        << QStringLiteral("Dynamic apply got %1 images for %2 variants").arg(images).arg(variants);
    setLastError(tr("The dynamic wallpaper couldn't be set."));
}

QCoro::Task<void> WallpaperManager::applyDynamic(SavedPreset wallpaper, QList<QImage> images, double previewScale)
{
    // Every slice takes its settings from its own variant; the count check
    // below leaves no image without one.
    Q_UNUSED(previewScale);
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
        refuseDynamicImageCount(sortedImages.size(), sortedVariants.size());
        co_return;
    }
    wallpaper.timeVariants = sortedVariants;
    const DynamicSourceProvider source = [sortedImages](qsizetype k) -> DynamicSource {
        try {
            return {cgImageForRendering(sortedImages[k]), {}};
        } catch (const std::exception& error) {
            return {{}, QString::fromUtf8(error.what())};
        }
    };
    QCoro::Task<void> applying = applyTimeBased(wallpaper, source);
    co_await applying;
}

QCoro::Task<void> WallpaperManager::applyTimeBased(SavedPreset wallpaper, DynamicSourceProvider source)
{
    if (!beginApply())
        co_return;
    ApplyScope scope(this);

    const QList<TimeVariant>& sortedVariants = wallpaper.timeVariants;
    const std::vector<TimeBasedItem> items = timeBasedItems(sortedVariants, wallpaper.rotationMinutes);
    const QRectF canvas = m_totalCanvas.value_or(QRectF());
    const QString folder = dynamicRenderFolderForApply(wallpaper.id);
    const QList<RenderTarget> targets = makeDynamicRenderTargets(folder);
    QList<QList<RenderSpec>> specs;
    for (const RenderTarget& target : targets) {
        QList<RenderSpec> perImage;
        for (qsizetype k = 0; k < sortedVariants.size(); ++k) {
            RenderSpec spec =
                variantRenderSpec(sortedVariants[k], target.frame, canvas, target.deviceScale, target.colorSpace);
            spec.screenPixelSize = target.pixelSize;
            perImage.append(spec);
        }
        specs.append(perImage);
    }

    QPointer<WallpaperManager> guard(this);
    const qsizetype count = sortedVariants.size();
    auto render = runOnWorker([targets, specs, count, source, items] {
        workerCheckpoint("render");
        return renderDynamicTargets(targets, specs, count, source, items);
    });
    const DynamicRenderOutcome outcome = co_await render;
    if (!guard)
        co_return;
    if (!outcome.sourceError.isEmpty()) {
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Reading dynamic source images failed: %1").arg(outcome.sourceError);
        setLastError(tr("One of the images couldn't be read."));
        co_return;
    }

    QCoro::Task<QSet<quint32>> setting = setDynamicDesktopImages(outcome.results, DesktopPictureOptions{});
    const QSet<quint32> succeeded = co_await std::move(setting);
    if (!guard)
        co_return;
    followPictures(outcome.results, succeeded);
    removeOldWallpaperFiles(folder, outcome.results, succeeded, &staleDynamicRenderFiles);
}

QList<WallpaperManager::RenderTarget> WallpaperManager::makeDynamicRenderTargets(const QString& folder) const
{
    const qint64 timestamp = clock().nowMs();
    return makeRenderTargets(
        folder, [timestamp](quint32 id) { return WallpaperFilenames::dynamicRenderName(id, timestamp); });
}

namespace {

// The source images of a time-based render, read in order on the thread pool
// and shared by the jobs that draw from them (one per display). Reading runs
// one image ahead of the first job to ask, and no job gets image k before
// every job of image k - 1 has drawn from it: at most two or three sources
// are held at once.
class SharedSources {
public:
    SharedSources(const WallpaperManager::DynamicSourceProvider& provider, qsizetype count, int users)
        : m_provider(provider), m_count(count), m_left(std::size_t(count), users)
    {
    }
    ~SharedSources()
    {
        // The provider is the caller's: no read may outlive this render.
        const WorkerWait waiting;
        for (QFuture<WallpaperManager::DynamicSource>& future : m_futures)
            future.waitForFinished();
    }

    // Image k once it is read; a null bitmap when it could not be (or a
    // source before it failed).
    WallpaperManager::DynamicSource take(qsizetype k)
    {
        QFuture<WallpaperManager::DynamicSource> future;
        {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [&] { return k == 0 || m_left[std::size_t(k - 1)] == 0 || m_failed; });
            if (m_failed)
                return {};
            start(k);
            start(k + 1);
            future = m_futures[std::size_t(k)];
        }
        WallpaperManager::DynamicSource source = future.result();
        if (source.bitmap.isNull()) {
            std::lock_guard lock(m_mutex);
            if (!m_failed) {
                m_failed = true;
                m_error = source.error.isEmpty() ? QStringLiteral("image %1 is empty").arg(k) : source.error;
            }
            m_released.notify_all();
        }
        return source;
    }

    // One worker is done drawing from image k.
    void release(qsizetype k)
    {
        std::lock_guard lock(m_mutex);
        if (--m_left[std::size_t(k)] == 0 && std::size_t(k) < m_futures.size())
            m_futures[std::size_t(k)] = QFuture<WallpaperManager::DynamicSource>();
        m_released.notify_all();
    }

    QString error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void start(qsizetype k)
    {
        if (k >= m_count || std::size_t(k) < m_futures.size())
            return;
        m_futures.push_back(runOnWorker([provider = m_provider, k] { return provider(k); }));
    }

    const WallpaperManager::DynamicSourceProvider& m_provider;
    const qsizetype m_count;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<QFuture<WallpaperManager::DynamicSource>> m_futures;
    std::vector<int> m_left;
    bool m_failed = false;
    QString m_error;
};

} // namespace

WallpaperManager::DynamicRenderOutcome
WallpaperManager::renderDynamicTargets(const QList<RenderTarget>& targets, const QList<QList<RenderSpec>>& specs,
                                       qsizetype imageCount, const DynamicSourceProvider& source,
                                       const std::vector<TimeBasedItem>& items)
{
    DynamicRenderOutcome outcome;
    if (targets.isEmpty())
        return outcome;
    // One file being written per display; a display whose file failed drops out.
    struct Display {
        std::unique_ptr<DynamicWallpaperFile> file;
        QStringList pictures;
        QString error;
    };
    std::vector<Display> displays(static_cast<std::size_t>(targets.size()));
    // A failed display's plain pictures go with its unfinished HEIC file.
    const auto dropPictures = [](Display& display) {
        for (const QString& picture : std::as_const(display.pictures))
            QFile::remove(picture);
        display.pictures.clear();
    };
    for (qsizetype t = 0; t < targets.size(); ++t) {
        try {
            if (t >= specs.size() || specs[t].size() != imageCount)
                throw DynamicWallpaperError(DynamicWallpaperError::Case::countMismatch);
            displays[t].file = DynamicWallpaperFile::timeBased(items, imageCount, targets[t].outputPath);
            // Beside the HEIC file, a plain picture of every image for the desktops.
            displays[t].pictures = timeBasedPictures(targets[t].outputPath, imageCount);
        } catch (const std::exception& error) {
            displays[t].error = QString::fromUtf8(error.what());
        }
    }

    // The work is one job per image and display, taken in order (image by
    // image, each display in turn) by a thread per display, as far as the
    // cores allow (x265 keeps two or three cores busy on one still image):
    // draw the slice, then code it while the plain picture is written on the
    // pool. With one or two displays, four threads take the jobs, so later
    // images of a display are coded beside earlier ones; with three, the
    // sources (a whole canvas each) and a fourth slice in flight would take
    // the render over 1 GB. Each display's coded images are added to its file
    // in order as they come in. Memory holds one slice and one encoder per
    // thread and at most a few sources; the coded data goes to disk as it is
    // added.
    constexpr int kLanesForFewDisplays = 4;
    const int displayCount = int(targets.size());
    const int laneCount = std::clamp(displayCount <= 2 ? kLanesForFewDisplays : displayCount, 1,
                                     std::max(1, QThread::idealThreadCount() / 2));
    // Each encoder gets its share of the cores (at least two) rather than a
    // thread per core: the lanes' encoders together then start as many
    // threads as there are cores, not lanes times that, which costs less
    // switching and some 20 MiB of memory per encoder.
    const int encoderThreads = std::max(2, (QThread::idealThreadCount() + laneCount - 1) / laneCount);
    const qsizetype jobCount = imageCount * displayCount;
    struct Order {
        std::mutex mutex;
        std::map<qsizetype, HeicWriter::Coded> waiting;
        qsizetype next = 0;
        bool failed = false;
    };
    std::vector<Order> orders(displays.size());
    for (std::size_t t = 0; t < displays.size(); ++t)
        orders[t].failed = !displays[t].file;
    const auto fail = [&](std::size_t t, const QString& error) {
        std::lock_guard lock(orders[t].mutex);
        if (!orders[t].failed) {
            orders[t].failed = true;
            displays[t].error = error;
        }
        orders[t].waiting.clear();
    };
    const auto failed = [&](std::size_t t) {
        std::lock_guard lock(orders[t].mutex);
        return orders[t].failed;
    };
    SharedSources sources(source, imageCount, displayCount);
    const auto pngBuffers = std::make_shared<PngWriter::Buffers>();
    std::atomic<qsizetype> nextJob{0};
    std::atomic<bool> stop{false};
    const auto lane = [&] {
        for (qsizetype job = nextJob++; job < jobCount && !stop; job = nextJob++) {
            const qsizetype k = job / displayCount;
            const auto t = std::size_t(job % displayCount);
            Display& display = displays[t];
            if (failed(t)) {
                sources.release(k);
                continue;
            }
            QImage slice;
            {
                // The source is let go as soon as the slice is drawn.
                const DynamicSource current = sources.take(k);
                if (current.bitmap.isNull()) {
                    stop = true;
                    return;
                }
                try {
                    slice = renderSlice(current.bitmap, specs[qsizetype(t)][k]);
                } catch (const std::exception& error) {
                    fail(t, QString::fromUtf8(error.what()));
                }
            }
            sources.release(k);
            if (slice.isNull())
                continue;
            // The plain picture is written on the pool while the encoder codes
            // the slice; the slice goes once both have taken what they need.
            const QString path = display.pictures[k];
            QFuture<QString> picture = runOnWorker([slice, path, &pngBuffers]() mutable -> QString {
                try {
                    writePicture(std::move(slice), path, pngBuffers);
                    return {};
                } catch (const std::exception& error) {
                    return QString::fromUtf8(error.what());
                }
            });
            HeicWriter::Coded coded;
            QString error;
            try {
                coded = display.file->encode(std::move(slice), k, encoderThreads);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            const QString pictureError = picture.result();
            if (error.isEmpty())
                error = pictureError;
            if (!error.isEmpty()) {
                fail(t, error);
                continue;
            }
            Order& order = orders[t];
            std::lock_guard lock(order.mutex);
            if (order.failed)
                continue;
            order.waiting.emplace(k, std::move(coded));
            try {
                for (auto next = order.waiting.find(order.next); next != order.waiting.end();
                     next = order.waiting.find(order.next)) {
                    display.file->add(next->second);
                    order.waiting.erase(next);
                    ++order.next;
                }
            } catch (const std::exception& e) {
                order.failed = true;
                display.error = QString::fromUtf8(e.what());
                order.waiting.clear();
            }
        }
    };
    {
        // The lanes wait for sources and plain pictures the pool makes: this
        // thread is one lane among the others, not one of the pool's.
        const WorkerWait waiting;
        std::vector<std::thread> workers;
        for (int w = 1; w < laneCount; ++w)
            workers.emplace_back(lane);
        lane();
        for (std::thread& worker : workers)
            worker.join();
    }
    // A failed display's file and pictures go once no thread uses them.
    for (std::size_t t = 0; t < displays.size(); ++t) {
        if (orders[t].failed && displays[t].file) {
            displays[t].file.reset();
            dropPictures(displays[t]);
        }
    }
    const QString sourceError = sources.error();
    if (!sourceError.isEmpty()) {
        for (Display& display : displays) {
            display.file.reset();  // the files in progress leave nothing behind
            dropPictures(display);
        }
        HeicWriter::releaseFreedMemory();
        outcome.sourceError = sourceError;
        return outcome;
    }
    QList<qsizetype> indices(targets.size());
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    mapOnWorkers(indices, [&](qsizetype t) {
        Display& display = displays[std::size_t(t)];
        if (!display.file)
            return;
        try {
            display.file->finish();
        } catch (const std::exception& error) {
            display.error = QString::fromUtf8(error.what());
            dropPictures(display);
        }
        display.file.reset();
    });
    HeicWriter::releaseFreedMemory();
    for (qsizetype t = 0; t < targets.size(); ++t) {
        const Display& display = displays[std::size_t(t)];
        outcome.results.insert(targets[t].displayID,
                               display.error.isEmpty()
                                   ? RenderResult::success(targets[t].outputPath, {},
                                                           pictureSchedule(items, display.pictures))
                                   : RenderResult::failure(display.error));
    }
    return outcome;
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
    auto conversion = runOnWorker([light = std::move(light), dark = std::move(dark)] { return convertForRendering({light, dark}); });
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
        lightSpec.screenPixelSize = target.pixelSize;
        if (lightSize != converted.bitmaps[0].size())
            lightSpec.sourcePixelSize = lightSize;
        lightSpecs.append(lightSpec);
        RenderSpec darkSpec = variantRenderSpec(darkVariant, target.frame, canvas, target.deviceScale, target.colorSpace);
        darkSpec.screenPixelSize = target.pixelSize;
        if (darkSize != converted.bitmaps[1].size())
            darkSpec.sourcePixelSize = darkSize;
        darkSpecs.append(darkSpec);
    }

    auto render = runOnWorker([targets, lightSpecs, darkSpecs, lightBitmap = converted.bitmaps[0], darkBitmap = converted.bitmaps[1]] {
            workerCheckpoint("render");
            return renderAppearanceTargets(targets, lightBitmap, lightSpecs, darkBitmap, darkSpecs);
        });
    const RenderResults results = co_await render;
    if (!guard)
        co_return;

    QCoro::Task<QSet<quint32>> setting = setDesktopImages(results, DesktopPictureOptions{});
    const QSet<quint32> succeeded = co_await std::move(setting);
    if (!guard)
        co_return;
    followPictures(results, succeeded);
    removeOldWallpaperFiles(folder, results, succeeded, &staleDynamicRenderFiles);
}

WallpaperManager::RenderResults WallpaperManager::renderAppearanceTargets(const QList<RenderTarget>& targets,
                                                                          const QImage& light,
                                                                          const QList<RenderSpec>& lightSpecs,
                                                                          const QImage& dark,
                                                                          const QList<RenderSpec>& darkSpecs)
{
    const qsizetype count = std::min({targets.size(), lightSpecs.size(), darkSpecs.size()});
    QList<qsizetype> indices(count);
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    // The displays render and encode side by side.
    const QList<RenderResult> outcomes = mappedOnWorkers<QList<RenderResult>>(indices, [&](qsizetype t) {
        const AppearanceFiles files = appearanceFiles(targets[t].outputPath);
        try {
            renderAppearanceFiles(light, lightSpecs[t], dark, darkSpecs[t], files);
            // The desktops take a plain picture per appearance; the HEIC file
            // beside them carries both with their metadata.
            return RenderResult::success(files.light, files.dark);
        } catch (const std::exception& error) {
            return RenderResult::failure(QString::fromUtf8(error.what()));
        }
    });
    HeicWriter::releaseFreedMemory();
    RenderResults results;
    for (qsizetype t = 0; t < count; ++t)
        results.insert(targets[t].displayID, outcomes[t]);
    return results;
}

} // namespace lunessa
