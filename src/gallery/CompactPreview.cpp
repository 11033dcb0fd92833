#include "gallery/CompactPreview.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>

namespace lunessa {

namespace {

// Near the eye's limit at a card's size; far smaller than the pixels.
constexpr int kJpegQuality = 90;

std::atomic<quint64> nextSerial{1};

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

CompactPreview CompactPreview::pack(const QImage& image)
{
    CompactPreview preview;
    if (image.isNull())
        return preview;
    const bool opaque = isOpaque(image);
    QBuffer buffer(&preview.m_data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, opaque ? "jpg" : "png");
    if (opaque) {
        writer.setQuality(kJpegQuality);
        writer.setOptimizedWrite(true);
    }
    const bool written = writer.write(opaque ? image.convertToFormat(QImage::Format_RGB32) : image);
    buffer.close();
    if (!written) {
        preview.m_data.clear();
        return preview;
    }
    preview.m_data.squeeze();
    preview.m_pixelSize = image.size();
    preview.m_serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    return preview;
}

QImage CompactPreview::toImage() const
{
    if (isNull())
        return {};
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

QPixmap CompactPreview::toPixmap(qreal devicePixelRatio) const
{
    QPixmap pixmap = QPixmap::fromImage(toImage());
    if (!pixmap.isNull())
        pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace lunessa
