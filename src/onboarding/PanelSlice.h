#pragma once

#include "ui/ImageResource.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace lunessa {

// One panel's view of a picture spread across a row of panels: `spread` is
// the size of the whole row (gaps included) and `frame` the panel's
// rectangle in it (origin at the row's top-left, y down).
struct PanelSlice {
    QSizeF spread;
    QRectF frame;
    bool operator==(const PanelSlice&) const = default;
};

// The part of a spread-sized picture under the slice's frame. The picture is
// stretched to exactly the spread's size, whatever its own proportions; the
// result is placed at `target`'s top-left at the frame's size.
//
// The scaled picture is cached by resource and pixel size, so a row of panels
// and every frame of an animation scale the photograph once.
void paintSpreadPhoto(QPainter& painter, const QPointF& target, const PanelSlice& slice, ImageResource resource,
                      qreal opacity = 1.0);

// The photograph stretched to a pixel size (cached, GUI thread).
QImage spreadImage(ImageResource resource, QSize pixelSize);

} // namespace lunessa
