#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class QPainter;

namespace lunessa {

// One line icon of the interface, kept as an SVG resource ":/icons/<name>.svg".
// Callers choose its size and colour: the artwork is drawn as a mask and
// filled with the tint, at whatever size is asked (vector, so always crisp).
class IconImage {
public:
    IconImage() = default;
    explicit IconImage(QString resourceName);

    // For example "ph-plus" or "ph-plus-bold".
    QString resourceName() const { return m_name; }
    QString resourcePath() const;
    bool isValid() const;

    // The icon at a pixel size, filled with the tint.
    QImage render(QSize pixelSize, const QColor& tint) const;
    // The icon for a logical size at a device pixel ratio (cached).
    QPixmap pixmap(QSizeF logicalSize, const QColor& tint, qreal devicePixelRatio = 1.0) const;
    // Draws the icon into a rectangle of the painter's logical coordinates.
    void paint(QPainter& painter, const QRectF& rect, const QColor& tint) const;
    // A QIcon (for actions, menus and stock buttons) in the tint, any size.
    QIcon icon(const QColor& tint) const;

    bool operator==(const IconImage&) const = default;

private:
    QString m_name;
};

} // namespace lunessa
