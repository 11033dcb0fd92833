#include "model/ImageFiles.h"

#include "model/LibraryFileNames.h"
#include "platform/images/HeifReader.h"
#include "platform/images/JpegReader.h"
#include "platform/images/LargeImage.h"
#include "platform/images/TiffReader.h"
#include "platform/images/WebpReader.h"
#include "platform/system/ReadProgress.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Translations.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMimeDatabase>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <malloc.h>

namespace lunessa {

namespace {

// Qt's own default (a few hundred MB) refuses panoramas that span several
// large displays; ours is set once, to the same bound we apply to HEIF files.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxImageBytes / (std::int64_t(1024) * 1024))); });
}

void prepare(QImageReader& reader)
{
    raiseAllocationLimit();
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
}

// Points `reader` at the file, opened only when it is a regular file (a FIFO
// would block the decoding thread for ever).
bool openReader(QFile& file, QImageReader& reader, const QString& path)
{
    if (!RegularFile::open(file, path))
        return false;
    reader.setDevice(&file);
    prepare(reader);
    return true;
}

bool turnsByQuarter(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

bool fitsLimit(QSize size)
{
    return size.width() > 0 && size.height() > 0
        && std::int64_t(size.width()) * std::int64_t(size.height()) <= kMaxImagePixels;
}

QImage toSrgb(QImage image)
{
    const QColorSpace space = image.colorSpace();
    if (!image.isNull() && space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

// The stored (not yet turned) size that gives a longer side of at most
// maxSide, keeping the aspect ratio; the size itself when it is already small
// enough.
QSize boundedSize(QSize stored, int maxSide)
{
    const int longer = std::max(stored.width(), stored.height());
    if (longer <= maxSide)
        return stored;
    const double factor = double(maxSide) / double(longer);
    const auto side = [&](int v) { return std::clamp(int(std::lround(v * factor)), 1, maxSide); };
    return stored.width() >= stored.height() ? QSize(maxSide, side(stored.height()))
                                             : QSize(side(stored.width()), maxSide);
}

} // namespace

QImage loadImage(const QString& path)
{
    if (HeifReader::isHeifFile(path))
        return toSrgb(HeifReader::readPrimaryImage(path, kMaxImagePixels));

    QFile file;
    QImageReader reader;
    if (!openReader(file, reader, path) || !reader.canRead())
        return {};

    // Frames beyond the first exist only in multi-image formats; pick the
    // largest one, as a drawing of the file at full resolution would.
    const int count = reader.imageCount();
    if (count > 1 && reader.supportsOption(QImageIOHandler::Size)) {
        QList<QSizeF> sizes;
        for (int i = 0; i < count && reader.jumpToImage(i); ++i)
            sizes.append(QSizeF(reader.size()));
        if (sizes.size() == count) {
            const auto best = largestPixelSize(sizes);
            const int index = int(std::find(sizes.cbegin(), sizes.cend(), *best) - sizes.cbegin());
            if (!reader.jumpToImage(index))
                return {};
        } else if (!reader.jumpToImage(0)) {
            return {};
        }
    }
    // A reader that cannot tell the size before decoding (MNG) could make a
    // bitmap of any size from a few bytes: such files are not decoded.
    if (!reader.supportsOption(QImageIOHandler::Size) || !fitsLimit(reader.size()))
        return {};
    return toSrgb(LargeImage::read(reader));
}

namespace {

// Applies an EXIF orientation the way Qt's readers do: mirror and flip first,
// then the quarter turn (Rotate270 is its own turn).
QImage upright(QImage image, QImageIOHandler::Transformations t)
{
    if (image.isNull() || t == QImageIOHandler::TransformationNone)
        return image;
    if (t == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(t.testFlag(QImageIOHandler::TransformationMirror),
                                      t.testFlag(QImageIOHandler::TransformationFlip));
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

int atLeast(int side, double factor)
{
    return std::clamp(int(std::ceil(side * factor - 1e-9)), 1, side);
}

} // namespace

CanvasImage loadImageForCanvas(const QString& path, double outputPerSourcePixel, const VisiblePart& visible)
{
    CanvasImage out;
    const bool reduce = std::isfinite(outputPerSourcePixel) && outputPerSourcePixel > 0 && outputPerSourcePixel < 1;

    if ((reduce || visible) && !HeifReader::isHeifFile(path)) {
        QFile file;
        QImageReader reader;
        const QSize stored = openReader(file, reader, path) && reader.canRead() ? reader.size() : QSize();
        const double factor = reduce ? outputPerSourcePixel : 1.0;
        const QSize needed =
            stored.isValid() ? QSize(atLeast(stored.width(), factor), atLeast(stored.height(), factor)) : QSize();
        const QImageIOHandler::Transformations turn = stored.isValid() ? reader.transformation()
                                                                       : QImageIOHandler::TransformationNone;
        // Only what the canvas shows of the file is decoded; files stored
        // turned or mirrored are decoded whole (the part would have to be
        // turned back into the stored image's coordinates).
        QRectF part;
        if (visible && stored.isValid() && turn == QImageIOHandler::TransformationNone) {
            const QRectF shown = visible(stored).intersected(QRectF(QPointF(), QSizeF(stored)));
            if (!shown.isEmpty() && shown.width() * shown.height() < 0.9 * stored.width() * stored.height())
                part = QRectF(shown.x() / stored.width(), shown.y() / stored.height(), shown.width() / stored.width(),
                              shown.height() / stored.height());
        }
        if (stored.isValid() && reader.format() == "jpeg" && reader.imageCount() <= 1
            && (JpegReader::reducedSize(stored, needed) != stored || !part.isNull())) {
            QString error;
            JpegReader::Placement placement;
            QImage pixels =
                JpegReader::readReduced(path, needed.width(), needed.height(), kMaxImagePixels, part, &placement, &error);
            if (!pixels.isNull()) {
                out.fullSize = turnsByQuarter(turn) ? stored.transposed() : stored;
                out.image = toSrgb(upright(std::move(pixels), turn));
                if (placement.region.size() != placement.whole) {
                    out.wholeSize = placement.whole;
                    out.region = placement.region;
                }
                return out;
            }
            if (error != QLatin1String("cmyk")) {
                out.error = error;
                return out;
            }
            // CMYK files go through Qt's reader, which knows their inversion.
        }
    }

    // Every other file is decoded whole: its decoder offers no reduced decode,
    // and the renderer reduces from the full pixels exactly as before.
    out.image = loadImage(path);
    out.fullSize = out.image.size();
    if (out.image.isNull()) {
        const std::optional<QSizeF> size = orientedPixelSize(path);
        out.tooLarge = size && !fitsLimit(size->toSize());
        out.error = out.tooLarge
            ? QStringLiteral("a %1 x %2 image is beyond the decode limit").arg(size->width()).arg(size->height())
            : QStringLiteral("the image cannot be decoded");
    }
    return out;
}

bool exceedsPixelLimit(const QString& path)
{
    const std::optional<QSizeF> size = orientedPixelSize(path);
    return size && !fitsLimit(size->toSize());
}

QString tooLargeImageText()
{
    return lunessa::tr("Image too large: the limit is %1 megapixels").arg(kMaxImageMegapixels);
}

QSizeF largestPixelSize(const QImage& image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    return QSizeF(image.size());
}

std::optional<QSizeF> largestPixelSize(const QList<QSizeF>& representations)
{
    std::optional<QSizeF> best;
    for (const QSizeF& s : representations) {
        if (!best || s.width() * s.height() > best->width() * best->height())
            best = s;
    }
    return best;
}

std::optional<QSizeF> orientedPixelSize(const QString& at)
{
    if (HeifReader::isHeifFile(at)) {
        const auto size = HeifReader::primaryImageSize(at);
        return size ? std::optional<QSizeF>(QSizeF(*size)) : std::nullopt;
    }
    QFile file;
    QImageReader reader;
    if (!openReader(file, reader, at) || !reader.canRead())
        return std::nullopt;
    const QSize stored = reader.size();
    if (stored.width() <= 0 || stored.height() <= 0)
        return std::nullopt;
    if (turnsByQuarter(reader.transformation()))
        return QSizeF(stored.height(), stored.width());
    return QSizeF(stored);
}

namespace {

// Previews other than JPEG files read reduced are read one at a time: the
// decoders of HEIC, TIFF and PNG hold the whole picture, and several
// 48-megapixel pictures decoded side by side would hold gigabytes. A JPEG
// read reduced holds little and goes side by side with the others.
std::mutex wholePictureReads;

} // namespace

std::optional<QImage> makeThumbnail(const QString& at, int maxPixelSize, bool flipped)
{
    if (maxPixelSize <= 0)
        return std::nullopt;

    QImage thumbnail;
    if (HeifReader::isHeifFile(at)) {
        const auto size = HeifReader::primaryImageSize(at);
        if (!size)
            return std::nullopt;
        const std::lock_guard oneAtATime(wholePictureReads);
        thumbnail = HeifReader::readPrimaryImage(at, kMaxImagePixels, boundedSize(*size, maxPixelSize));
        // The decoder's working memory is freed in the arena of the thread
        // that read; handed back now, the next read on another thread does
        // not add its own on top.
        malloc_trim(0);
    } else {
        QFile file;
        QImageReader reader;
        if (!openReader(file, reader, at) || !reader.canRead())
            return std::nullopt;
        // The scaled size applies to the stored image, before it is turned
        // upright; the longer side is the same either way.
        // Without a size in the header the bitmap could be of any size.
        const QSize stored = reader.size();
        if (!fitsLimit(stored))
            return std::nullopt;
        const QSize scaled = boundedSize(stored, maxPixelSize);
        const QByteArray format = reader.format();
        // Qt's JPEG reader scales inside libjpeg's decode by n/8.
        std::unique_lock<std::mutex> oneAtATime(wholePictureReads, std::defer_lock);
        if (format != "jpeg" || scaled == stored)
            oneAtATime.lock();
        if (format == "webp" && scaled != stored) {
            thumbnail = WebpReader::readScaled(at, scaled);
        } else if (format == "tiff" && scaled != stored) {
            thumbnail = TiffReader::readReduced(at, scaled);
            if (!thumbnail.isNull() && thumbnail.size() != scaled)
                thumbnail = thumbnail.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (!thumbnail.isNull())
            thumbnail = upright(std::move(thumbnail), reader.transformation());
        if (thumbnail.isNull()) {
            if (scaled != stored)
                reader.setScaledSize(scaled);
            thumbnail = reader.read();
        }
    }
    // Reads wait their turn for the one whole-picture decode: each one that
    // ends tells whoever watches the reads that they move.
    noteReadProgress();
    if (thumbnail.isNull())
        return std::nullopt;
    thumbnail = toSrgb(std::move(thumbnail));
    if (flipped)
        return mirroredImage(thumbnail);
    return thumbnail;
}

std::optional<QImage> mirroredImage(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage mirrored = toSrgb(image).mirrored(true, false).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (mirrored.isNull())
        return std::nullopt;
    mirrored.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return mirrored;
}

int thumbnailPixelSize(QSizeF imageSize, QSizeF targetSize)
{
    constexpr double maxInt = double(std::numeric_limits<int>::max());
    const auto toInt = [](double v) {
        if (!(v > 0))
            return 0;
        return v >= maxInt ? std::numeric_limits<int>::max() : int(v);
    };
    const double w = imageSize.width();
    const double h = imageSize.height();
    const double tw = targetSize.width();
    const double th = targetSize.height();
    if (w > 0 && h > 0) {
        const double scale = std::max(tw / w, th / h);
        return std::max(1, toInt(std::ceil(std::max(w, h) * scale)));
    }
    return toInt(std::ceil(std::max(tw, th)));
}

QList<QUrl> imageFileURLs(const QList<QUrl>& urls)
{
    static const QMimeDatabase mimeDatabase;
    QList<QUrl> images;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (pathExtension(QFileInfo(path).fileName()).isEmpty())
            continue;
        const QMimeType type = mimeDatabase.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault())
            continue;
        QStringList names = type.allAncestors();
        names.prepend(type.name());
        if (std::any_of(names.cbegin(), names.cend(),
                        [](const QString& name) { return name.startsWith(QLatin1String("image/")); }))
            images.append(url);
    }
    return images;
}

} // namespace lunessa
