#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace lunessa {

// A preview kept compressed in memory: a fraction of its pixels' size, so
// that a library of ten thousand previews fits. Opaque pictures are kept as
// high-quality JPEG, pictures with see-through parts as PNG. Copies share the
// bytes; the pixels are made again only for the cards on screen.
class CompactPreview {
public:
    CompactPreview() = default;

    // Compresses a preview; safe on any thread. A null image gives a null preview.
    static CompactPreview pack(const QImage& image);

    bool isNull() const { return m_data.isEmpty(); }
    QSize pixelSize() const { return m_pixelSize; }
    // Bytes held (shared between copies).
    qsizetype byteCount() const { return m_data.size(); }
    // The same packing: copies of one pack() share it; a new pack() never does.
    quint64 serial() const { return m_serial; }

    QImage toImage() const;
    QPixmap toPixmap(qreal devicePixelRatio) const;

    bool operator==(const CompactPreview& other) const { return m_serial == other.m_serial; }

private:
    QByteArray m_data;
    QSize m_pixelSize;
    quint64 m_serial = 0;
};

} // namespace lunessa
