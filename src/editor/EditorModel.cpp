#include "editor/EditorModel.h"

#include "engine/DynamicRendering.h"
#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "model/RotatingSchedule.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerRun.h"
#include "ui/Easing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace lunessa {

EditorModel::EditorModel(WallpaperManager& manager, AppNavigation& navigation, std::optional<QUuid> presetId,
                         WallpaperType initialType, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_navigation(navigation)
    , m_clock(clock)
    , m_presetId(presetId)
    , m_savedPresetId(presetId)
    , m_wallpaperType(initialType)
    , m_editorSessionId(newUuid())
{
}

EditorModel::~EditorModel()
{
    m_readsGivenUp->store(true, std::memory_order_relaxed);
}

// ---- State ----

void EditorModel::setPresetName(const QString& name)
{
    if (m_presetName == name)
        return;
    m_presetName = name;
    Q_EMIT changed();
}

void EditorModel::setCurrentPreviewScale(double scale)
{
    if (m_currentPreviewScale == scale)
        return;
    m_currentPreviewScale = scale;
    keepPlacementsOnCanvas();
    Q_EMIT changed();
}

// Offsets are points of the preview. When the preview scale changes (the
// window was resized) they are rescaled with it, so the image keeps its place
// against the displays; every variant's previewScale then names the scale its
// offsets are in, which is what a saved preset stores.
void EditorModel::keepPlacementsOnCanvas()
{
    const double scale = m_currentPreviewScale;
    if (!std::isfinite(scale) || scale <= 0)
        return;
    for (TimeVariant& variant : m_variants) {
        if (variant.previewScale == scale)
            continue;
        if (std::isfinite(variant.previewScale) && variant.previewScale > 0) {
            const double k = scale / variant.previewScale;
            variant.offsetX *= k;
            variant.offsetY *= k;
        }
        variant.previewScale = scale;
    }
}

void EditorModel::setRotationMinutes(std::optional<int> minutes)
{
    if (m_rotationMinutes == minutes || refusesEdits())
        return;
    m_rotationMinutes = minutes;
    Q_EMIT changed();
}

void EditorModel::setSelectedVariantIndex(int index)
{
    if (m_selectedVariantIndex == index)
        return;
    m_selectedVariantIndex = index;
    dropDetail();
    Q_EMIT selectedVariantIndexChanged(index);
    Q_EMIT changed();
    selectionChanged(index);
}

void EditorModel::setVariant(int index, const TimeVariant& variant)
{
    if (index < 0 || index >= m_variants.size() || m_variants[index] == variant || refusesEdits())
        return;
    m_variants[index] = variant;
    keepPlacementsOnCanvas();
    Q_EMIT changed();
}

// ---- Derived values ----

int EditorModel::maxImages(WallpaperType type)
{
    switch (type) {
    case WallpaperType::standard:
        return 1;
    case WallpaperType::appearance:
        return 2;
    case WallpaperType::dynamic:
        return 16;
    }
    return 1;
}

WallpaperType EditorModel::effectiveType() const
{
    if (m_wallpaperType == WallpaperType::dynamic && m_pictures.size() < 2)
        return WallpaperType::standard;
    return m_wallpaperType;
}

bool EditorModel::canSave() const
{
    if (m_wallpaperType == WallpaperType::appearance)
        return m_pictures.size() == 2;
    return !m_pictures.isEmpty();
}

QString EditorModel::wallpaperName() const
{
    return m_presetName.isEmpty() ? lunessa::tr("Untitled") : m_presetName;
}

std::optional<QImage> EditorModel::selectedImage() const
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_pictures.size())
        return std::nullopt;
    return m_pictures[m_selectedVariantIndex].preview;
}

QSize EditorModel::selectedPixelSize() const
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_pictures.size())
        return QSize();
    return m_pictures[m_selectedVariantIndex].pixelSize;
}

QImage EditorModel::drawnImage(int index) const
{
    if (index < 0 || index >= m_pictures.size())
        return QImage();
    if (!m_detail.isNull() && index < m_variants.size() && m_variants[index].id == m_detailVariant)
        return m_detail;
    return m_pictures[index].preview;
}

void EditorModel::dropDetail()
{
    m_detailVariant = QUuid();
    m_detail = QImage();
    m_detailSide = 0;
}

void EditorModel::showSelectedAt(int longestSide)
{
    const int index = m_selectedVariantIndex;
    if (index < 0 || index >= m_pictures.size() || index >= m_variants.size() || index >= m_originalUrls.size()) {
        dropDetail();
        return;
    }
    const Picture& picture = m_pictures[index];
    const int full = std::max(picture.pixelSize.width(), picture.pixelSize.height());
    const int held = std::max(picture.preview.width(), picture.preview.height());
    const int wanted = std::min({longestSide, full, kDetailSide});
    if (wanted <= held) {
        // The preview has every pixel the canvas shows: no larger read is kept.
        dropDetail();
        return;
    }
    const QUuid variant = m_variants[index].id;
    if (variant == m_detailVariant && m_detailSide >= wanted)
        return;  // held, or being read
    // Asked for in steps, so that a zoom in small steps reads the file a few times only.
    constexpr int kStep = 512;
    const int side = std::min({full, kDetailSide, (wanted + kStep - 1) / kStep * kStep});
    m_detailVariant = variant;
    m_detailSide = side;
    const int read = ++m_detailReads;
    const QString path = m_originalUrls[index].toLocalFile();
    const std::optional<FileStamp> stamp = picture.stamp;
    // The read goes on the readers' pool, which a quit does not wait for; its
    // watcher goes with the editor.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, read] {
        watcher->deleteLater();
        // A read asked for before the last one, or one let go since, is dropped.
        const QImage detail = watcher->result();
        if (m_detailReads != read || m_detailVariant.isNull() || detail.isNull())
            return;
        m_detail = detail;
        Q_EMIT detailChanged();
    });
    watcher->setFuture(runOnReader([path, side, stamp, givenUp = m_readsGivenUp]() -> QImage {
        if (givenUp->load(std::memory_order_relaxed))
            return QImage();
        const Picture larger = readPicture(path, side);
        // A file changed since it was added shows what the user added, or nothing larger.
        if (stamp && larger.stamp != stamp)
            return QImage();
        return larger.preview;
    }));
}

QSizeF EditorModel::selectedOffset() const
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size())
        return QSizeF(0, 0);
    const TimeVariant& v = m_variants[m_selectedVariantIndex];
    return QSizeF(v.offsetX, v.offsetY);
}

void EditorModel::setSelectedOffset(QSizeF offset)
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size() || refusesEdits())
        return;
    TimeVariant& v = m_variants[m_selectedVariantIndex];
    if (v.offsetX == offset.width() && v.offsetY == offset.height())
        return;
    v.offsetX = offset.width();
    v.offsetY = offset.height();
    Q_EMIT changed();
}

double EditorModel::selectedScale() const
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size())
        return 1.0;
    return m_variants[m_selectedVariantIndex].scale;
}

void EditorModel::setSelectedScale(double scale)
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size() || refusesEdits())
        return;
    if (m_variants[m_selectedVariantIndex].scale == scale)
        return;
    m_variants[m_selectedVariantIndex].scale = scale;
    Q_EMIT changed();
}

bool EditorModel::selectedIsFlipped() const
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size())
        return false;
    return m_variants[m_selectedVariantIndex].isFlipped;
}

void EditorModel::setSelectedIsFlipped(bool flipped)
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size() || refusesEdits())
        return;
    if (m_variants[m_selectedVariantIndex].isFlipped == flipped)
        return;
    m_variants[m_selectedVariantIndex].isFlipped = flipped;
    Q_EMIT changed();
}

QString EditorModel::defaultVariantName(int index) const
{
    if (index < 0 || index >= m_variants.size())
        return QString();
    QString shown = displayName(m_variants[index].imageFilename);
    if (!shown.isEmpty())
        return shown;
    return lunessa::tr("Image %1").arg(index + 1);
}

bool EditorModel::isEarlierVariant(const TimeVariant& a, const TimeVariant& b)
{
    const double ta = a.hour / 24.0 + a.minute / 1440.0;
    const double tb = b.hour / 24.0 + b.minute / 1440.0;
    return ta < tb;
}

QList<int> EditorModel::displayOrder() const
{
    QList<int> order;
    order.reserve(m_variants.size());
    for (int i = 0; i < m_variants.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return isEarlierVariant(m_variants[a], m_variants[b]); });
    return order;
}

TimeVariant EditorModel::nextVariant(int after) const
{
    const QList<int> order = displayOrder();
    const qsizetype position = order.indexOf(after);
    if (position < 0)
        return (after >= 0 && after < m_variants.size()) ? m_variants[after] : TimeVariant{};
    return m_variants[order[(position + 1) % order.size()]];
}

int EditorModel::timeOrderPosition(int index) const
{
    const QList<int> order = displayOrder();
    const qsizetype position = order.indexOf(index);
    return position < 0 ? int(order.size()) : int(position);
}

// ---- Operations on the working copy ----

void EditorModel::removeVariant(int index)
{
    if (index < 0 || index >= m_variants.size() || index >= m_pictures.size() || index >= m_originalUrls.size()
        || refusesEdits())
        return;
    m_variants.removeAt(index);
    m_pictures.removeAt(index);
    m_originalUrls.removeAt(index);
    if (m_variants.size() <= index || m_variants[index].id != m_detailVariant)
        dropDetail();
    if (m_selectedVariantIndex >= m_variants.size()) {
        // Set directly: the old index no longer names a variant, so there is
        // nothing to fit, and the fit handler looks at the new one below.
        setSelectedVariantIndex(m_variants.isEmpty() ? 0 : int(m_variants.size()) - 1);
    }
    Q_EMIT changed();
}

void EditorModel::applyRotation()
{
    if (!m_rotationMinutes || m_variants.isEmpty() || refusesEdits())
        return;
    const int count = int(m_variants.size());
    const std::optional<int> snapped = snappedRotation(*m_rotationMinutes, count);
    if (!snapped)
        return;
    m_rotationMinutes = *snapped;
    const QList<RotationStartTime> starts = rotationStartTimes(count, *snapped);
    const QList<int> order = displayOrder();
    for (int k = 0; k < order.size() && k < starts.size(); ++k) {
        m_variants[order[k]].hour = starts[k].hour;
        m_variants[order[k]].minute = starts[k].minute;
    }
    Q_EMIT changed();
}

void EditorModel::fitToCanvas()
{
    const std::optional<QImage> image = selectedImage();
    if (!image)
        return;
    const std::optional<QRectF> canvas = m_manager.totalCanvas();
    if (!canvas || !(canvas->width() > 0) || !(canvas->height() > 0))
        return;
    const QSizeF pixels(selectedPixelSize());
    if (!(pixels.width() > 0) || !(pixels.height() > 0))
        return;
    // A critically damped settle of about half a second.
    Q_EMIT placementAnimationRequested(kFitAnimationMs, QEasingCurve(QEasingCurve::OutCubic));
    applyFit(canvas->width() / pixels.width(), canvas->height() / pixels.height());
}

void EditorModel::zoomSelected(double scale)
{
    Q_EMIT placementAnimationRequested(kZoomAnimationMs, Easing::easeOut());
    setSelectedScale(scale);
}

void EditorModel::applyFit(double widthRatio, double heightRatio)
{
    if (m_selectedVariantIndex < 0 || m_selectedVariantIndex >= m_variants.size() || refusesEdits())
        return;
    TimeVariant& v = m_variants[m_selectedVariantIndex];
    v.scale = std::max(widthRatio, heightRatio);
    v.offsetX = 0;
    v.offsetY = 0;
    Q_EMIT changed();
}

void EditorModel::selectionChanged(int index)
{
    if (index >= 0 && index < m_variants.size() && m_variants[index].scale <= 0.1)
        fitToCanvas();
}

void EditorModel::changeType(WallpaperType type)
{
    if (type == m_wallpaperType || refusesEdits())
        return;
    if (m_isLoadingPreset) {
        // The pictures still coming in are brought into it when all are in.
        m_wallpaperType = type;
        Q_EMIT changed();
        return;
    }
    conformSelectionAndType(type);
}

void EditorModel::conformSelectionAndType(WallpaperType type)
{
    conformToType(type);
    const int clamped = std::min(m_selectedVariantIndex, std::max(int(m_variants.size()) - 1, 0));
    if (clamped != m_selectedVariantIndex) {
        m_selectedVariantIndex = clamped;
        Q_EMIT selectedVariantIndexChanged(clamped);
        selectionChanged(clamped);
    }
    m_wallpaperType = type;
    Q_EMIT changed();
}

void EditorModel::conformToType(WallpaperType type)
{
    if (type == WallpaperType::standard || type == WallpaperType::appearance) {
        const int keep = type == WallpaperType::standard ? 1 : 2;
        const int count = int(m_pictures.size());
        if (count > keep) {
            m_variants = m_variants.mid(0, keep);
            m_pictures = m_pictures.mid(0, keep);
            m_originalUrls = m_originalUrls.mid(0, keep);
            dropDetail();
            showToast(lunessa::tr("Removed %n images", count - keep));
        }
        if (!m_variants.isEmpty()) {
            m_variants[0].hour = 12;
            m_variants[0].minute = 0;
        }
        if (type == WallpaperType::appearance && m_variants.size() > 1) {
            m_variants[1].hour = 0;
            m_variants[1].minute = 0;
        }
    }
}

// ---- Loading and adding images ----

namespace {

// The rows' thumbnail is drawn from a crop of this size (56 x 36 points at
// twice the resolution), made once with the read.
constexpr QSize kThumbnailSize(112, 72);

// Reads one local file for the editor, values only (runs on a reader thread):
// a picture without a preview for a file that cannot be read, and whether
// that was for its size. Once the editor has gone (`givenUp`) nothing more is
// read. A read under way is one call into an image library and runs to its end.
std::pair<EditorModel::Picture, bool> readFile(const QUrl& url, const std::atomic<bool>& givenUp)
{
    if (givenUp.load(std::memory_order_relaxed))
        return {};
    workerCheckpoint("image-file");
    bool tooLarge = false;
    EditorModel::Picture picture;
    if (url.isLocalFile())
        picture = EditorModel::readPicture(url.toLocalFile(), EditorModel::kPreviewSide, &tooLarge);
    return {std::move(picture), tooLarge};
}

} // namespace

std::optional<EditorModel::FileStamp> EditorModel::fileStamp(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

EditorModel::Picture EditorModel::readPicture(const QString& path, int side, bool* tooLarge)
{
    Picture picture;
    if (tooLarge)
        *tooLarge = false;
    // Taken before the read: a file changed during it no longer matches.
    picture.stamp = fileStamp(path);
    const std::optional<QSizeF> stored = orientedPixelSize(path);
    const double longest = stored ? std::max(stored->width(), stored->height()) : 0;
    const double factor = longest > side ? side / longest : 1.0;
    CanvasImage read = loadImageForCanvas(path, factor);
    // A save and an apply read the picture whole: one beyond the decode
    // limit is refused here, even where a reduced read of it would fit.
    const bool fits = !read.image.isNull()
        && qint64(read.fullSize.width()) * read.fullSize.height() <= kMaxImagePixels;
    if (!fits) {
        if (tooLarge)
            *tooLarge = read.tooLarge || !read.image.isNull() || exceedsPixelLimit(path);
        return Picture{};
    }
    picture.pixelSize = read.fullSize;
    QImage preview = std::move(read.image);
    if (std::max(preview.width(), preview.height()) > side)
        preview = preview.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // An opaque picture is held at three bytes a pixel: the editor holds one
    // preview per picture, as many as an import brings.
    if (!preview.hasAlphaChannel() && preview.format() != QImage::Format_RGB888)
        preview = preview.convertToFormat(QImage::Format_RGB888);
    picture.thumbnail = preview.scaled(kThumbnailSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    picture.preview = std::move(preview);
    return picture;
}

QCoro::Task<void> EditorModel::onAppearLoad()
{
    if (!m_presetId) {
        const QList<QUrl> pending = m_navigation.pendingImageURLs();
        m_navigation.setPendingImageURLs({});
        QCoro::Task<void> adding = addImages(pending, true);
        co_await std::move(adding);
        co_return;
    }
    for (const SavedPreset& preset : m_manager.presets()) {
        if (preset.id == *m_presetId) {
            QCoro::Task<void> loading = loadPreset(preset);
            co_await std::move(loading);
            co_return;
        }
    }
}

QUrl EditorModel::libraryFileUrl(const QString& fileName) const
{
    // Stored names come from the presets file: only safe names reach the disk.
    const std::optional<QString> path = libraryFilePath(m_manager.libraryDirectory(), fileName);
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

void EditorModel::setLoadingImages(bool loading)
{
    m_imageLoads += loading ? 1 : -1;
    if ((m_imageLoads > 0) != m_wasLoadingImages) {
        m_wasLoadingImages = m_imageLoads > 0;
        Q_EMIT isLoadingImagesChanged();
    }
}

QCoro::Task<EditorModel::DecodedFiles> EditorModel::decodeOffThread(QList<QUrl> urls, int wanted,
                                                                    std::function<void(qsizetype, Picture)> arrived)
{
    // Large photographs take a while to read: a reader thread reads them one
    // after the other while the window keeps painting, each handed over as
    // it comes in, and the image row shows that work is under way. Nothing
    // waits for it once the editor has gone, a quit included.
    QPointer<EditorModel> self(this);
    setLoadingImages(true);
    DecodedFiles files;
    int good = 0;
    for (qsizetype i = 0; i < urls.size() && good < wanted; ++i) {
        QFuture<std::pair<Picture, bool>> reading
            = runOnReader([url = urls[i], first = i == 0, givenUp = m_readsGivenUp] {
                  if (first)
                      workerCheckpoint("image-decode");
                  return readFile(url, *givenUp);
              });
        std::pair<Picture, bool> read = co_await reading;
        if (!self)
            co_return files;
        if (m_readsGivenUp->load(std::memory_order_relaxed))
            break;
        files.tooLarge += read.second ? 1 : 0;
        if (!read.first.preview.isNull()) {
            ++good;
            if (arrived)
                arrived(i, read.first);
        }
        files.pictures.append(std::move(read.first));
    }
    setLoadingImages(false);
    co_return files;
}

std::optional<int> EditorModel::changedPicture() const
{
    for (int i = 0; i < m_pictures.size() && i < m_originalUrls.size(); ++i) {
        // A file that is gone is the save's and the apply's to report, as any
        // file they cannot read.
        const std::optional<FileStamp>& stamp = m_pictures[i].stamp;
        const std::optional<FileStamp> now = stamp ? fileStamp(m_originalUrls[i].toLocalFile()) : std::nullopt;
        if (now && *now != *stamp)
            return i;
    }
    return std::nullopt;
}

QString EditorModel::changedPictureText(int index) const
{
    const QString name = index < m_originalUrls.size() ? QFileInfo(m_originalUrls[index].path()).fileName() : QString();
    return lunessa::tr("“%1” changed on disk after it was added. Remove it and add it again to use it as it is now.")
        .arg(name);
}

QCoro::Task<void> EditorModel::loadPreset(SavedPreset preset)
{
    QPointer<EditorModel> self(this);
    m_presetName = preset.name;
    m_rotationMinutes = preset.rotationMinutes;
    // The type may change while the images are read (the Type row stays
    // live); what is loaded is then brought into the type chosen meanwhile,
    // exactly as that choice does after the load (a rotation is not applied:
    // the stored times stand, as they do for a load without a choice).
    // Adding images waits for the load (see addImages).
    const WallpaperType typeAtStart = m_wallpaperType;
    m_isLoadingPreset = true;
    const auto endLoad = [this, typeAtStart] {
        m_isLoadingPreset = false;
        if (m_wallpaperType != typeAtStart)
            conformSelectionAndType(m_wallpaperType);
    };

    if (preset.isDynamic && !preset.timeVariants.isEmpty()) {
        QList<TimeVariant> stored = preset.timeVariants;
        if (preset.isAppearanceBased) {
            // The light image (12:00) first; minutes are not compared.
            std::stable_sort(stored.begin(), stored.end(),
                             [](const TimeVariant& a, const TimeVariant& b) { return a.hour > b.hour; });
        }
        QList<QUrl> urls;
        for (const TimeVariant& variant : stored)
            urls.append(libraryFileUrl(variant.imageFilename));
        // The working copy is the wallpaper's pictures as they come in: each
        // is listed and drawn as soon as it is read.
        m_variants.clear();
        m_pictures.clear();
        m_originalUrls.clear();
        dropDetail();
        int arrivedCount = 0;
        const auto arrived = [this, stored, urls, &arrivedCount](qsizetype i, Picture picture) {
            // Library files are ours: nothing changes them under the working copy.
            picture.stamp.reset();
            m_variants.append(stored[i]);
            m_pictures.append(std::move(picture));
            m_originalUrls.append(urls[i]);
            ++arrivedCount;
            keepPlacementsOnCanvas();
            Q_EMIT changed();
        };
        QCoro::Task<DecodedFiles> decoding = decodeOffThread(urls, int(urls.size()), arrived);
        co_await std::move(decoding);
        if (!self)
            co_return;
        const int missing = int(stored.size()) - arrivedCount;
        if (missing > 0)
            showToast(lunessa::tr("%n images are missing and left out", missing));
        endLoad();
        if (m_selectedVariantIndex >= m_variants.size())
            m_selectedVariantIndex = 0;
        Q_EMIT selectedVariantIndexChanged(m_selectedVariantIndex);
        Q_EMIT changed();
        co_return;
    }

    const QUrl url = libraryFileUrl(preset.imageFilename);
    QCoro::Task<DecodedFiles> decoding = decodeOffThread({url}, 1);
    Picture picture = (co_await std::move(decoding)).pictures.value(0);
    if (!self)
        co_return;
    picture.stamp.reset();
    m_isLoadingPreset = false;
    if (picture.preview.isNull()) {
        Q_EMIT changed();
        co_return;
    }
    TimeVariant variant;
    variant.id = newUuid();
    variant.imageFilename = preset.imageFilename;
    variant.hour = 12;
    variant.minute = 0;
    variant.offsetX = preset.offsetX;
    variant.offsetY = preset.offsetY;
    variant.scale = preset.scale;
    variant.previewScale = preset.previewScale;
    variant.isFlipped = preset.isFlipped;
    m_pictures = {picture};
    dropDetail();
    m_originalUrls = {url};
    m_variants = {variant};
    keepPlacementsOnCanvas();
    endLoad();
    Q_EMIT changed();
}

QUrl EditorModel::normalizedUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

QCoro::Task<void> EditorModel::addImages(QList<QUrl> urls, bool quiet)
{
    if (urls.isEmpty() || refusesEdits(true))
        co_return;
    // The load replaces the working copy when its images are in: an image
    // added before would be announced and then lost.
    if (m_isLoadingPreset) {
        showToast(lunessa::tr("Wait until the wallpaper's images are read, then add this one again"));
        co_return;
    }
    QList<QUrl> fresh;
    for (const QUrl& url : urls) {
        const QUrl normal = normalizedUrl(url);
        if (!holdsFile(normal) && !fresh.contains(normal))
            fresh.append(normal);
    }
    AddOutcome outcome;
    outcome.given = int(fresh.size());
    outcome.limit = maxImages();
    outcome.room = maxImages() - int(m_pictures.size());
    if (fresh.isEmpty() || outcome.room < 1) {
        showToast(*addNotice(outcome, quiet));
        co_return;
    }
    QPointer<EditorModel> self(this);
    // Each picture is listed as soon as it is read, in the order given; the
    // working copy may change between two of them (another add, a type
    // chosen, Gallery pressed), so each is appended by the state of then.
    int added = 0;
    int heldMeanwhile = 0;
    const auto arrived = [this, &fresh, &added, &heldMeanwhile](qsizetype i, Picture picture) {
        switch (appendImage(fresh[i], std::move(picture))) {
        case Appended::yes:
            ++added;
            break;
        case Appended::heldAlready:
            ++heldMeanwhile;
            break;
        case Appended::no:
            break;
        }
    };
    QCoro::Task<DecodedFiles> decoding = decodeOffThread(fresh, outcome.room, arrived);
    const DecodedFiles decoded = co_await std::move(decoding);
    if (!self)
        co_return;
    // Gallery was pressed while the files were read: the editor goes, and
    // what was still to come goes with it, said so rather than announced.
    if (refusesEdits(true))
        co_return;
    outcome = finishAdd(outcome, added, heldMeanwhile);
    outcome.tooLarge = decoded.tooLarge;
    if (const std::optional<QString> notice = addNotice(outcome, quiet))
        showToast(*notice);
}

std::optional<QString> EditorModel::addNotice(const AddOutcome& outcome, bool quiet)
{
    const int n = outcome.given - outcome.heldMeanwhile;
    if (n < 1)
        return lunessa::tr("Already added");
    if (outcome.room < 1)
        return lunessa::tr("Limit is %n images", outcome.limit);
    if (n > outcome.room)
        return lunessa::tr("Added %1, limit is %2").arg(outcome.added).arg(outcome.limit);
    const int skipped = n - outcome.added;
    if (skipped < 1)
        return quiet ? std::nullopt : std::optional<QString>(lunessa::tr("Added %n images", outcome.added));
    // Files refused for their size are not unreadable: the words say why.
    if (outcome.tooLarge >= skipped)
        return outcome.added == 0 ? tooLargeImageText()
                                  : lunessa::tr("Added %1, skipped %2 over %3 megapixels")
                                        .arg(outcome.added)
                                        .arg(skipped)
                                        .arg(kMaxImageMegapixels);
    if (outcome.added == 0)
        return lunessa::tr("Couldn't read image");
    return lunessa::tr("Added %1, skipped %2 unreadable").arg(outcome.added).arg(skipped);
}

bool EditorModel::holdsFile(const QUrl& url) const
{
    // After a Save the working copy names the library copies; the user's
    // files they were made from are still the same images.
    return std::any_of(m_originalUrls.begin(), m_originalUrls.end(),
                       [&](const QUrl& held) { return held == url || m_copiedFrom.value(held) == url; });
}

TimeVariant EditorModel::newVariant(const QUrl& url, int position) const
{
    TimeVariant variant;
    variant.id = newUuid();
    variant.imageFilename = QFileInfo(url.path()).fileName();
    variant.previewScale = m_currentPreviewScale;
    switch (m_wallpaperType) {
    case WallpaperType::standard:
        variant.hour = 12;
        break;
    case WallpaperType::appearance:
        variant.hour = position == 0 ? 12 : 0;
        break;
    case WallpaperType::dynamic:
        variant.hour = position < int(kDynamicStartHours.size()) ? kDynamicStartHours[position] : 23;
        break;
    }
    variant.minute = 0;
    return variant;
}

EditorModel::Appended EditorModel::appendImage(const QUrl& url, Picture picture)
{
    if (picture.preview.isNull() || isLeaving() || m_pictures.size() >= maxImages())
        return Appended::no;
    const QUrl normal = normalizedUrl(url);
    // Another add may have taken the same file while this one was read.
    if (holdsFile(normal))
        return Appended::heldAlready;
    const TimeVariant variant = newVariant(url, int(m_pictures.size()));
    m_pictures.append(std::move(picture));
    m_originalUrls.append(normal);
    m_variants.append(variant);
    // The picture that came in is the one shown.
    const int last = int(m_pictures.size()) - 1;
    if (m_selectedVariantIndex != last) {
        m_selectedVariantIndex = last;
        Q_EMIT selectedVariantIndexChanged(last);
        selectionChanged(last);
    }
    Q_EMIT changed();
    return Appended::yes;
}

EditorModel::AddOutcome EditorModel::finishAdd(const AddOutcome& asked, int added, int heldMeanwhile)
{
    const int before = int(m_pictures.size()) - added;
    AddOutcome outcome;
    outcome.given = asked.given;
    outcome.heldMeanwhile = heldMeanwhile;
    outcome.added = added;
    // The files were read for asked.room places; the room now may be smaller
    // (another add, a smaller type chosen meanwhile) or larger (then the
    // files past asked.room were never read: the limit of then held them).
    const int roomNow = maxImages() - before;
    outcome.room = std::min(roomNow, asked.room);
    outcome.limit = roomNow <= asked.room ? maxImages() : asked.limit;
    if (!m_pictures.isEmpty()) {
        const int last = int(m_pictures.size()) - 1;
        if (m_selectedVariantIndex != last) {
            m_selectedVariantIndex = last;
            Q_EMIT selectedVariantIndexChanged(last);
            selectionChanged(last);
        }
        if (m_pictures.size() == 1)
            fitToCanvas();
    }
    // Re-timed once all are in: the rotation orders the whole add at once.
    applyRotation();
    Q_EMIT changed();
    return outcome;
}

// ---- Toast ----

void EditorModel::showToast(const QString& text)
{
    m_toastMessage = text;
    Q_EMIT toastMessageChanged();
    clearToastLater(QPointer<EditorModel>(this), m_clock, text);
}

QCoro::Task<void> EditorModel::clearToastLater(QPointer<EditorModel> model, Clock& clock, QString text)
{
    co_await clock.sleep(kToastDuration);
    if (!model || model->m_toastMessage != text)
        co_return;
    model->m_toastMessage.reset();
    Q_EMIT model->toastMessageChanged();
}

// ---- Saving and applying ----

void EditorModel::writePreviewScaleIntoVariants()
{
    for (TimeVariant& variant : m_variants)
        variant.previewScale = m_currentPreviewScale;
}

QCoro::Task<bool> EditorModel::save()
{
    QCoro::Task<std::optional<QUuid>> saving = saveWorkingCopy();
    const std::optional<QUuid> saved = co_await std::move(saving);
    co_return saved.has_value();
}

QCoro::Task<std::optional<QUuid>> EditorModel::saveWorkingCopy()
{
    // One save at a time: a second would add the wallpaper twice, and its
    // "Saved" could show before the first one's values are on disk.
    if (m_isSaving) {
        showToast(lunessa::tr("Still saving…"));
        co_return std::nullopt;
    }
    setIsSaving(true);
    if (m_saveFailure) {
        m_saveFailure.reset();
        Q_EMIT saveFailureChanged();
    }
    // What is saved is read from the files: a file changed since it was
    // added would be saved as the user never saw it.
    if (const std::optional<int> changed = changedPicture()) {
        m_saveFailure = lunessa::tr("“%1” wasn't saved. %2").arg(wallpaperName(), changedPictureText(*changed));
        Q_EMIT saveFailureChanged();
        setIsSaving(false);
        co_return std::nullopt;
    }
    QPointer<EditorModel> self(this);
    QCoro::Task<std::optional<QUuid>> saving = saveNow();
    const std::optional<QUuid> saved = co_await std::move(saving);
    if (!self)
        co_return saved;
    // Read at once: the engine's reason belongs to this save only until its
    // next error.
    if (!saved) {
        self->reportSaveFailure();
    } else {
        // The failure this editor told of is mended: the gallery's banner
        // would only tell of it again.
        if (self->m_reportedError && self->m_manager.lastError() == self->m_reportedError)
            self->m_manager.setLastError(std::nullopt);
        self->m_reportedError.reset();
    }
    self->setIsSaving(false);
    co_return saved;
}

void EditorModel::reportSaveFailure()
{
    // The work stays here to be saved again; the engine's sentence stays too,
    // for the gallery's banner if the user leaves without retrying.
    m_reportedError = m_manager.lastError();
    const QString why = m_manager.lastErrorDetail().value_or(m_manager.lastError().value_or(QString()));
    m_saveFailure = lunessa::tr("“%1” wasn't saved. %2 Your changes are still here, so you can save again.")
                        .arg(wallpaperName(), why)
                        .simplified();
    Q_EMIT saveFailureChanged();
}

void EditorModel::dismissSaveFailure()
{
    if (!m_saveFailure)
        return;
    m_saveFailure.reset();
    Q_EMIT saveFailureChanged();
}

bool EditorModel::refusesEdits(bool notify)
{
    if (!isLeaving())
        return false;
    if (notify) {
        showToast(m_isApplying ? lunessa::tr("Going back to the Gallery once the wallpaper is applied")
                               : lunessa::tr("Going back to the Gallery once the wallpaper is saved"));
    }
    return true;
}

void EditorModel::setLeavesWhenSaved(bool value)
{
    if (m_leavesWhenSaved == value)
        return;
    const bool wasLeaving = isLeaving();
    m_leavesWhenSaved = value;
    if (isLeaving() != wasLeaving)
        Q_EMIT isLeavingChanged();
}

void EditorModel::setIsSaving(bool value)
{
    if (m_isSaving == value)
        return;
    m_isSaving = value;
    Q_EMIT isSavingChanged();
}

void EditorModel::backToGallery()
{
    // A confirmed save finishes first; the screen says it is busy meanwhile
    // and takes no edits, which would leave with it unsaved.
    if (m_isSaving || m_isApplying) {
        if (!m_leavesWhenSaved) {
            setLeavesWhenSaved(true);
            refusesEdits(true);
        }
        return;
    }
    m_navigation.animated([this] { m_navigation.showGallery(); });
}

QCoro::Task<std::optional<QUuid>> EditorModel::saveNow()
{
    // What is saved is the working copy as it is now: an image added, or an
    // edit made, while the images are copied stays in the working copy for the
    // next Save. The engine finishes the save if the editor closes meanwhile,
    // and the id of what it wrote is still returned then.
    QPointer<EditorModel> self(this);
    writePreviewScaleIntoVariants();
    const QString name = wallpaperName();
    const WallpaperType type = effectiveType();
    const QList<TimeVariant> variants = m_variants;
    const QList<QUrl> urls = m_originalUrls;
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());

    std::optional<SavedPreset> saved;
    for (const SavedPreset& p : m_manager.presets()) {
        if (m_savedPresetId && p.id == *m_savedPresetId)
            saved = p;
    }
    if (saved) {
        SavedPreset preset = *saved;
        preset.name = name;
        preset.timeVariants = variants;
        preset.isAppearanceBased = type == WallpaperType::appearance;
        preset.isDynamic = type != WallpaperType::standard;
        preset.rotationMinutes = type == WallpaperType::dynamic ? m_rotationMinutes : std::nullopt;
        if (!variants.isEmpty()) {
            preset.offsetX = variants.first().offsetX;
            preset.offsetY = variants.first().offsetY;
            preset.scale = variants.first().scale;
            preset.isFlipped = variants.first().isFlipped;
        }
        preset.previewScale = m_currentPreviewScale;
        QCoro::Task<std::optional<SavedPreset>> updating = m_manager.updatePreset(preset, paths);
        const std::optional<SavedPreset> stored = co_await std::move(updating);
        const std::optional<QUuid> storedId = stored ? std::optional<QUuid>(stored->id) : std::nullopt;
        if (!self)
            co_return storedId;
        if (stored) {
            for (qsizetype i = 0; i < stored->timeVariants.size() && i < urls.size(); ++i)
                adoptStoredFile(variants[i].id, urls[i], stored->timeVariants[i].imageFilename);
            // Renamed in the gallery meanwhile: the editor shows that name
            // unless its own was changed since, so the next Save keeps it.
            if (stored->name != name && wallpaperName() == name)
                m_presetName = stored->name;
        }
        Q_EMIT changed();
        co_return storedId;
    }

    if (variants.isEmpty() || urls.isEmpty()) {
        Q_EMIT changed();
        co_return std::nullopt;
    }
    if (type == WallpaperType::standard) {
        const TimeVariant& first = variants.first();
        QCoro::Task<std::optional<QUuid>> saving =
            m_manager.savePreset(name, paths.first(), first.isFlipped, first.offsetX, first.offsetY, first.scale,
                                 m_currentPreviewScale);
        const std::optional<QUuid> id = co_await std::move(saving);
        if (!self)
            co_return id;
        if (!id) {
            Q_EMIT changed();
            co_return std::nullopt;
        }
        m_savedPresetId = id;
    } else {
        QList<int> hours, minutes;
        QList<QPointF> offsets;
        QList<double> scales;
        QList<bool> flips;
        for (const TimeVariant& v : variants) {
            hours.append(v.hour);
            minutes.append(v.minute);
            offsets.append(QPointF(v.offsetX, v.offsetY));
            scales.append(v.scale);
            flips.append(v.isFlipped);
        }
        QCoro::Task<QUuid> saving = m_manager.saveDynamicPreset(
            name, paths, hours, minutes, offsets, m_currentPreviewScale, scales, flips,
            type == WallpaperType::appearance, type == WallpaperType::dynamic ? m_rotationMinutes : std::nullopt);
        const QUuid id = co_await std::move(saving);
        if (!self)
            co_return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
        if (id.isNull()) {
            Q_EMIT changed();
            co_return std::nullopt;
        }
        m_savedPresetId = id;
    }
    for (const SavedPreset& p : m_manager.presets()) {
        if (p.id == *m_savedPresetId) {
            adoptStoredFiles(p, variants, urls);
            break;
        }
    }
    Q_EMIT changed();
    co_return m_savedPresetId;
}

// After a new preset was added, the images it was saved from name their
// library copies, so that a later Save updates that preset without copying
// them a second time.
void EditorModel::adoptStoredFiles(const SavedPreset& saved, const QList<TimeVariant>& variants,
                                   const QList<QUrl>& urls)
{
    if (!saved.isDynamic) {
        if (!variants.isEmpty() && !urls.isEmpty() && !saved.imageFilename.isEmpty())
            adoptStoredFile(variants.first().id, urls.first(), saved.imageFilename);
        return;
    }
    // The engine keeps the variants sorted by time of day (stable); a copy that
    // failed leaves a shorter list, and then the user's files stay named.
    if (saved.timeVariants.size() != variants.size() || urls.size() != variants.size())
        return;
    QList<int> order;
    for (int i = 0; i < variants.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return isEarlierVariant(variants[a], variants[b]); });
    for (int k = 0; k < order.size(); ++k)
        adoptStoredFile(variants[order[k]].id, urls[order[k]], saved.timeVariants[k].imageFilename);
}

void EditorModel::adoptStoredFile(const QUuid& variantId, const QUrl& savedFrom, const QString& storedName)
{
    // The image saved is the one the working copy holds under that variant
    // and file still; one removed or replaced meanwhile is left alone.
    const QUrl url = libraryFileUrl(storedName);
    if (url.isEmpty())
        return;
    for (int index = 0; index < m_variants.size() && index < m_originalUrls.size(); ++index) {
        if (m_variants[index].id != variantId || m_originalUrls[index] != savedFrom)
            continue;
        if (m_originalUrls[index] != url)
            m_copiedFrom.insert(url, m_copiedFrom.value(m_originalUrls[index], m_originalUrls[index]));
        m_variants[index].imageFilename = storedName;
        m_originalUrls[index] = url;
        if (index < m_pictures.size())
            m_pictures[index].stamp.reset();  // our own copy now
        return;
    }
}

SavedPreset EditorModel::transientPreset(const QUuid& id, bool appearance) const
{
    SavedPreset preset;
    preset.id = id;
    preset.name = wallpaperName();
    const TimeVariant first = m_variants.isEmpty() ? TimeVariant{} : m_variants.first();
    preset.imageFilename = appearance ? first.imageFilename : QString();
    preset.offsetX = first.offsetX;
    preset.offsetY = first.offsetY;
    preset.scale = first.scale;
    preset.isFlipped = first.isFlipped;
    preset.previewScale = m_currentPreviewScale;
    preset.isDynamic = true;
    preset.timeVariants = m_variants;
    preset.isAppearanceBased = appearance;
    preset.rotationMinutes = appearance ? std::nullopt : m_rotationMinutes;
    return preset;
}

QCoro::Task<bool> EditorModel::applyFromEditor(std::optional<QUuid> renderId)
{
    if (m_pictures.isEmpty())
        co_return false;
    // The apply reads the pictures from their files, as the user saw them.
    if (const std::optional<int> changedIndex = changedPicture()) {
        showToast(changedPictureText(*changedIndex));
        co_return false;
    }
    writePreviewScaleIntoVariants();
    Q_EMIT changed();
    QStringList paths;
    for (const QUrl& url : std::as_const(m_originalUrls))
        paths.append(url.toLocalFile());

    WallpaperManager* engine = &m_manager;
    QPointer<WallpaperManager> guard(engine);
    // The engine refuses (and logs) while another apply runs; that is no success.
    const bool wasBusy = engine->isApplying();
    // The whole pictures are read here, inside the apply, as the engine's
    // own apply of a saved wallpaper reads them: a still one's one or two
    // before its render, a time-based one's one at a time as its render
    // reaches them. The workers read them: this is the work a quit waits for.
    // (Values as parameters, never captures: the lambda is not what the coroutine keeps.)
    const auto readWhole = [](QPointer<WallpaperManager> engineGuard,
                              QStringList files) -> QCoro::Task<std::optional<QList<QImage>>> {
        QFuture<QList<QImage>> reading = runOnWorker([files] {
            QList<QImage> images;
            for (const QString& file : files)
                images.append(loadImage(file));
            return images;
        });
        QList<QImage> images = co_await reading;
        // Another apply began meanwhile: this one is refused, as it would have been.
        if (!engineGuard || engineGuard->isApplying())
            co_return std::nullopt;
        co_return images;
    };
    switch (effectiveType()) {
    case WallpaperType::standard: {
        const bool flipped = selectedIsFlipped();
        const QSizeF offset = selectedOffset();
        const double scale = selectedScale();
        const double previewScale = m_currentPreviewScale;
        QCoro::Task<std::optional<QList<QImage>>> reading = readWhole(guard, {paths.value(0)});
        std::optional<QList<QImage>> images = co_await std::move(reading);
        if (!images)
            co_return false;
        QCoro::Task<void> task = engine->applyStatic(std::move(images->first()), flipped, offset.width(),
                                                     offset.height(), scale, previewScale);
        images.reset();
        co_await std::move(task);
        break;
    }
    case WallpaperType::appearance: {
        if (paths.size() != 2 || m_variants.size() != 2)
            co_return false;
        const QUuid id = renderId ? *renderId : m_presetId.value_or(m_editorSessionId);
        const SavedPreset preset = transientPreset(id, true);
        const TimeVariant light = m_variants[0];
        const TimeVariant dark = m_variants[1];
        QCoro::Task<std::optional<QList<QImage>>> reading = readWhole(guard, paths);
        std::optional<QList<QImage>> images = co_await std::move(reading);
        if (!images)
            co_return false;
        QCoro::Task<void> task = engine->applyAppearance(preset, std::move((*images)[0]), std::move((*images)[1]),
                                                         light, dark);
        images.reset();
        co_await std::move(task);
        break;
    }
    case WallpaperType::dynamic: {
        if (m_variants.size() < 2 || paths.size() != m_variants.size())
            co_return false;
        const QUuid id = renderId ? *renderId : newUuid();
        SavedPreset preset = transientPreset(id, false);
        // In time order, as the engine renders them (stable).
        QStringList ordered;
        QList<TimeVariant> sorted;
        for (const qsizetype position : timeOrder(preset.timeVariants)) {
            sorted.append(preset.timeVariants[position]);
            ordered.append(paths[position]);
        }
        preset.timeVariants = sorted;
        const WallpaperManager::DynamicSourceProvider source
            = [ordered](qsizetype k) -> WallpaperManager::DynamicSource {
            try {
                return {WallpaperManager::cgImageForRendering(loadImage(ordered[k])), {}};
            } catch (const std::exception& error) {
                return {{}, QStringLiteral("%1: %2").arg(ordered[k], QString::fromUtf8(error.what()))};
            }
        };
        QCoro::Task<void> task = engine->applyTimeBased(preset, source);
        co_await std::move(task);
        break;
    }
    }
    co_return !wasBusy && guard && !guard->lastError().has_value();
}

void EditorModel::startPreview()
{
    if (m_isPreviewing)
        return;
    m_isPreviewing = true;
    Q_EMIT isPreviewingChanged();
    // Fire and forget: the outcome stays in the engine's state.
    [](QPointer<EditorModel> model) -> QCoro::Task<void> {
        if (!model)
            co_return;
        QCoro::Task<bool> task = model->applyFromEditor();
        co_await std::move(task);
        if (!model)
            co_return;
        model->m_isPreviewing = false;
        Q_EMIT model->isPreviewingChanged();
    }(QPointer<EditorModel>(this));
}

QCoro::Task<void> EditorModel::finishSave(bool applyOnSave)
{
    QPointer<EditorModel> self(this);
    // Save & Apply shows its busy state from the start: copying a large
    // photograph into the library is already part of the wait.
    if (m_isSaving) {
        // Refused, and said so; the running save keeps its own flow.
        showToast(lunessa::tr("Still saving…"));
        co_return;
    }
    if (!applyOnSave) {
        QCoro::Task<bool> saving = save();
        const bool saved = co_await std::move(saving);
        if (!self)
            co_return;
        if (!saved) {
            // Stays, with the work and the reason (saveFailure), also when
            // Gallery was pressed meanwhile: leaving would drop the work unsaved.
            setLeavesWhenSaved(false);
            co_return;
        }
        showToast(lunessa::tr("Saved"));
        leaveIfAsked();
        co_return;
    }

    // Save & Apply is one piece of work from here until the wallpaper is on
    // the displays and marked active: a quit waits for all of it, with no gap
    // between the save and the apply, and it goes on when the editor is
    // closed meanwhile (the editor's coroutines touch it only while it exists).
    QPointer<WallpaperManager> engine(&m_manager);
    PendingWork::Hold pending
        = m_manager.pendingWork().hold(QStringLiteral("saving and applying wallpaper \"%1\"").arg(wallpaperName()));
    setIsApplying(true);
    QCoro::Task<std::optional<QUuid>> saving = saveWorkingCopy();
    const std::optional<QUuid> savedId = co_await std::move(saving);
    if (!savedId) {
        // As after a failed Save: the editor stays, with the work and the reason.
        if (self) {
            setLeavesWhenSaved(false);
            setIsApplying(false);
        }
        co_return;
    }
    // Runs on by itself: this ends once the apply has begun, as a save ends.
    runSaveAndApply(self, engine, *savedId, std::move(pending));
}

void EditorModel::leaveIfAsked()
{
    if (!m_leavesWhenSaved)
        return;
    setLeavesWhenSaved(false);
    m_navigation.animated([this] { m_navigation.showGallery(); });
}

QCoro::Task<void> EditorModel::runSaveAndApply(
    QPointer<EditorModel> model, QPointer<WallpaperManager> engine, QUuid savedId, PendingWork::Hold pending)
{
    // The saved preset's own id names the renders, so they belong to a preset
    // that exists and are never taken for leftovers of unsaved work.
    bool applied = false;
    if (model) {
        QCoro::Task<bool> task = model->applyFromEditor(savedId);
        applied = co_await std::move(task);
    } else if (engine) {
        // The editor was closed during the save (its window was, say):
        // what it had is in the library now, and is applied from there.
        const QList<SavedPreset> presets = engine->presets();
        const auto saved = std::find_if(
            presets.begin(), presets.end(), [&savedId](const SavedPreset& p) { return p.id == savedId; });
        if (saved != presets.end()) {
            QCoro::Task<bool> task = engine->applyPreset(*saved);
            applied = co_await std::move(task);
        }
    }
    if (model)
        model->finishSaveAndApply();
    // Only a wallpaper that is really on the displays becomes the active one.
    if (engine && applied)
        engine->setActivePreset(savedId);
}

void EditorModel::finishSaveAndApply()
{
    setLeavesWhenSaved(false);
    setIsApplying(false);
    Q_EMIT applyPulse();
    m_navigation.animated([this] { m_navigation.showGallery(); });
}

void EditorModel::setIsApplying(bool value)
{
    if (m_isApplying == value)
        return;
    const bool wasLeaving = isLeaving();
    m_isApplying = value;
    Q_EMIT isApplyingChanged();
    if (isLeaving() != wasLeaving)
        Q_EMIT isLeavingChanged();
}

} // namespace lunessa
