/*
 * Loads pictures, scales them into target rectangles and computes where a set of screens lies on
 * one shared pixel canvas. layout() gives the rectangles and loadPicture() decodes the files; a
 * picture then goes through drawPicture() or, when drawsAsCopy() accepts it, can be a Composition
 * part that row() copies at encoding time. The functions keep no state between calls. Screen
 * frames are y-up, while the canvas, its rectangles and its rows are y-down.
 */
#include "platform/desktop/PictureCanvas.h"

#include "platform/images/LargeImage.h"
#include "platform/images/PngWriter.h"
#include "platform/system/RegularFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lunessa::PictureCanvas {

namespace {

// Each libheif object gets an owner as soon as it is obtained, so every return path releases them,
// in reverse order: image, handle, context.
QImage loadHeif(const QString& path, QString* error)
{
    auto fail = [&](const heif_error& e) {
        if (error)
            *error = QStringLiteral("HEIF decoding failed: %1").arg(QString::fromUtf8(e.message));
        return QImage();
    };
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_error e = heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    if (e.code != heif_error_Ok)
        return fail(e);
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (e.code != heif_error_Ok)
        return fail(e);
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
    heif_image* rawImage = nullptr;
    // Interleaved RGBA has the byte order of Format_RGBA8888, so the plane can be wrapped below
    // without converting it.
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (e.code != heif_error_Ok)
        return fail(e);
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0) {
        if (error)
            *error = QStringLiteral("HEIF decoding gave no pixels");
        return {};
    }
    // The inner QImage only refers to libheif's memory, which is freed when this function returns,
    // so copy() must make an image that owns its pixels. The stride is passed along because rows
    // may be padded beyond width x 4 bytes.
    return QImage(data, width, height, stride, QImage::Format_RGBA8888).copy();
}

} // namespace

QImage loadPicture(const QString& path, QString* error)
{
    // Opened without waiting, and only a regular file: a FIFO or a device in
    // a picture's place would hold the desktop call for ever.
    QFile file;
    QString why;
    if (!RegularFile::open(file, path, &why)) {
        if (error)
            *error = QStringLiteral("cannot read the picture %1: %2").arg(path, why);
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage image = LargeImage::read(reader);
    if (!image.isNull())
        return image;
    // Qt is tried first; libheif is the fallback for these two suffixes. The suffix is taken from
    // `path`, as the /proc path below has none. `file` must stay open during the decoding, since
    // that path refers to its descriptor.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // libheif opens a path of its own: the one of the file already checked.
    if (suffix == QLatin1String("heic") || suffix == QLatin1String("heif"))
        return loadHeif(QStringLiteral("/proc/self/fd/%1").arg(file.handle()), error);
    if (error)
        *error = QStringLiteral("cannot read the picture %1: %2").arg(path, reader.errorString());
    return {};
}

void drawPicture(QPainter& painter, const QImage& picture, const QRect& target, PictureScaling scaling)
{
    if (picture.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(target);
    // At equal size all scaling modes give the same result, so nothing is resampled. Source mode
    // also replaces the pixels below instead of blending with them.
    if (picture.size() == target.size()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(target.topLeft(), picture);
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Black stays visible in the bars of Fit, around a smaller centred picture and through
    // transparent pixels.
    painter.fillRect(target, Qt::black);
    const double sx = double(target.width()) / picture.width();
    const double sy = double(target.height()) / picture.height();
    switch (scaling) {
    case PictureScaling::Stretch:
        painter.drawImage(QRectF(target), picture);
        break;
    case PictureScaling::Fill:
    case PictureScaling::Fit: {
        // A 4000 x 3000 picture in a 1920 x 1080 target has sx 0.48 and sy 0.36. Fill takes 0.48,
        // giving 1920 x 1440 at y offset -180, and the clip cuts the overhang; Fit takes 0.36,
        // giving 1440 x 1080 at x offset 240.
        const double s = scaling == PictureScaling::Fill ? std::max(sx, sy) : std::min(sx, sy);
        const QSizeF size(picture.width() * s, picture.height() * s);
        const QRectF dest(QPointF(target.x() + (target.width() - size.width()) / 2.0,
                                  target.y() + (target.height() - size.height()) / 2.0),
                          size);
        painter.drawImage(dest, picture);
        break;
    }
    case PictureScaling::Center:
        // Drawn unscaled. A picture larger than the target gets a negative offset and is cropped
        // by the clip: 2000 wide in 1920 starts at -40.
        painter.drawImage(QPoint(target.x() + (target.width() - picture.width()) / 2,
                                 target.y() + (target.height() - picture.height()) / 2),
                          picture);
        break;
    }
    painter.restore();
}

bool drawsAsCopy(const QImage& picture, const QRect& target)
{
    // Stricter than the copy branch of drawPicture(), which tests only the size: row() reads the
    // scan lines as 32-bit xRGB values, so another format cannot be a part.
    return !picture.isNull() && picture.format() == QImage::Format_RGB32 && picture.size() == target.size();
}

void Composition::row(int y, unsigned char* rgb) const
{
    const int width = size.width();
    // A base of the wrong size is treated like a null one and gives black.
    if (!base.isNull() && base.size() == size)
        PngWriter::rgbRow(base, y, rgb);
    else
        std::memset(rgb, 0, std::size_t(width) * 3);
    for (const Part& part : parts) {
        // QRect::bottom() is the last row inside the rectangle, hence the > test. A part whose
        // picture does not match its rectangle is skipped, because the row and column offsets
        // below would leave the picture.
        if (y < part.rect.top() || y > part.rect.bottom() || part.picture.size() != part.rect.size())
            continue;
        // Clips the part to the canvas, with `to` exclusive. A part 100 wide at left -10 fills x 0
        // to 89 from its own columns 10 to 99.
        const int from = std::max(0, part.rect.left());
        const int to = std::min(width, part.rect.left() + part.rect.width());
        const auto* in = reinterpret_cast<const QRgb*>(part.picture.constScanLine(y - part.rect.top()));
        for (qsizetype x = from; x < to; ++x) {
            const QRgb p = in[x - part.rect.left()];
            // A QRgb is 0xAARRGGBB; the cast keeps the low eight bits after each shift, and the
            // alpha is dropped.
            rgb[3 * x] = uchar(p >> 16);
            rgb[3 * x + 1] = uchar(p >> 8);
            rgb[3 * x + 2] = uchar(p);
        }
    }
}

Layout layout(const QList<ScreenInfo>& screens)
{
    Layout result;
    if (screens.isEmpty())
        return result;
    // Starting at 1 means that factors below 1 and non-finite ones do not shrink the canvas.
    double scale = 1.0;
    double left = 0, right = 0, top = 0, bottom = 0;  // y up: top > bottom
    bool first = true;
    for (const ScreenInfo& s : screens) {
        if (std::isfinite(s.backingScaleFactor) && s.backingScaleFactor > scale)
            scale = s.backingScaleFactor;
        const QRectF& f = s.frame;
        if (first) {
            left = f.x();
            right = f.x() + f.width();
            bottom = f.y();
            top = f.y() + f.height();
            first = false;
        } else {
            left = std::min(left, f.x());
            right = std::max(right, f.x() + f.width());
            bottom = std::min(bottom, f.y());
            top = std::max(top, f.y() + f.height());
        }
    }
    // Edges are rounded, and sizes are taken as their differences, so neighbours share an edge
    // without gap or overlap. Two 1365-point screens side by side at scale 1.5 get edges 0, 2048
    // and 4095, so widths 2048 and 2047; rounding each width would give 2048 twice, one pixel too
    // many.
    auto px = [scale](double points) { return int(std::lround(points * scale)); };
    result.canvasSize = QSize(px(right - left), px(top - bottom));
    for (const ScreenInfo& s : screens) {
        const QRectF& f = s.frame;
        const int x0 = px(f.x() - left);
        // Distance from the canvas top down to the frame's upper edge: with top 1080 and scale 1,
        // a frame at y 0 and 800 high starts at row 280.
        const int y0 = px(top - (f.y() + f.height()));
        const int x1 = px(f.x() + f.width() - left);
        const int y1 = px(top - f.y());
        result.rects.append(QRect(QPoint(x0, y0), QSize(x1 - x0, y1 - y0)));
    }
    return result;
}

qsizetype indexOfScreen(const QList<ScreenInfo>& screens, const ScreenInfo& screen)
{
    if (screen.displayID != 0) {
        for (qsizetype i = 0; i < screens.size(); ++i) {
            if (screens[i].displayID == screen.displayID)
                return i;
        }
    }
    if (!screen.connectorName.isEmpty()) {
        for (qsizetype i = 0; i < screens.size(); ++i) {
            // Two different non-zero IDs mean two displays, even when their connector names agree,
            // so the name decides only when at least one ID is missing.
            const bool idsDiffer = screen.displayID != 0 && screens[i].displayID != 0;
            if (!idsDiffer && screens[i].connectorName == screen.connectorName)
                return i;
        }
    }
    return -1;
}

} // namespace lunessa::PictureCanvas
