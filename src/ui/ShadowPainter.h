#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace lunessa {

// Soft drop shadows of shapes. A shadow "radius" r is drawn as a Gaussian blur
// of standard deviation r / 2, which reaches about 1.5 r beyond the shape.
namespace ShadowPainter {

// How far a shadow of this radius and offset reaches beyond its shape.
qreal extent(qreal radius, QPointF offset = {});

// Blurs the alpha channel of an Alpha8 image in place (three box passes,
// close to a Gaussian of the given standard deviation in pixels).
void blurAlpha(QImage& alpha8, qreal sigma);

// Paints the shadow of a shape (in the painter's logical coordinates) in the
// colour, blurred by radius and moved by offset. Results are cached by shape
// size, radius, colour and device pixel ratio.
void paint(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius, QPointF offset = {});

} // namespace ShadowPainter

} // namespace lunessa
