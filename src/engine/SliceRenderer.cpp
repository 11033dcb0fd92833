#include "engine/SliceRenderer.h"

#include "engine/WallpaperError.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <limits>

namespace lunessa {

QSize RenderSpec::slicePixelSize() const
{
    const auto pixels = [](double points, double scale) {
        const double product = std::trunc(std::abs(points) * scale);
        if (!std::isfinite(product) || product < 0 || product > double(std::numeric_limits<int>::max()))
            return 0;
        return int(product);
    };
    return QSize(pixels(screenFrame.width(), deviceScale), pixels(screenFrame.height(), deviceScale));
}

QRectF sliceDrawRect(QSize sourcePixels, const RenderSpec& spec)
{
    const double s = spec.deviceScale;
    const double k = spec.imageScale;
    const double p = spec.previewScale;
    const double drawnWidth = sourcePixels.width() * k * s;
    const double drawnHeight = sourcePixels.height() * k * s;
    // Centred on the canvas, moved by the offset (preview units -> canvas
    // points -> pixels; y of the offset points down), then by the display's
    // place on the canvas.
    const double bx = (std::abs(spec.totalCanvas.width()) * s - drawnWidth) * 0.5;
    const double by = (std::abs(spec.totalCanvas.height()) * s - drawnHeight) * 0.5;
    const double x = bx + (spec.offset.width() / p) * s - (spec.screenFrame.x() - spec.totalCanvas.x()) * s;
    const double y = by - (spec.offset.height() / p) * s - (spec.screenFrame.y() - spec.totalCanvas.y()) * s;
    return QRectF(x, y, drawnWidth, drawnHeight);
}

QImage renderSlice(const QImage& source, const RenderSpec& spec)
{
    const QSize size = spec.slicePixelSize();
    if (size.width() < 1 || size.height() < 1)
        throw WallpaperError(WallpaperError::Case::contextCreationFailed);
    QImage slice(size, QImage::Format_RGB32);
    if (slice.isNull())
        throw WallpaperError(WallpaperError::Case::contextCreationFailed);
    // QImage memory starts undefined; uncovered parts must be black.
    slice.fill(Qt::black);
    const QColorSpace target = spec.colorSpace.isValid() ? spec.colorSpace : QColorSpace(QColorSpace::SRgb);
    slice.setColorSpace(source.colorSpace().isValid() ? source.colorSpace() : QColorSpace(QColorSpace::SRgb));

    const QRectF up = sliceDrawRect(source.size(), spec);
    if (!std::isfinite(up.x()) || !std::isfinite(up.y()) || !std::isfinite(up.width()) || !std::isfinite(up.height()))
        throw WallpaperError(WallpaperError::Case::renderingFailed);
    // The draw rectangle has y up from the slice's bottom edge; QImage rows run down.
    const QRectF rect(up.x(), size.height() - (up.y() + up.height()), up.width(), up.height());

    if (!source.isNull() && rect.width() > 0 && rect.height() > 0) {
        QPainter painter;
        if (!painter.begin(&slice))
            throw WallpaperError(WallpaperError::Case::renderingFailed);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (spec.isFlipped) {
            const QPointF centre = rect.center();
            painter.translate(centre);
            painter.scale(-1, 1);
            painter.translate(-centre);
        }
        // The painter maps the source straight onto the slice: only the
        // slice's own pixels are sampled, the source is never scaled whole.
        painter.drawImage(rect, source, QRectF(source.rect()));
        if (!painter.end())
            throw WallpaperError(WallpaperError::Case::renderingFailed);
    }
    if (slice.colorSpace() != target)
        slice.convertToColorSpace(target);
    if (slice.isNull())
        throw WallpaperError(WallpaperError::Case::renderingFailed);
    return slice;
}

QByteArray pngData(const QImage& image)
{
    if (image.isNull())
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    return bytes;
}

} // namespace lunessa
