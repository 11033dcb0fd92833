/*
 * Draws one panel's part of a picture that is stretched over a whole row of panels.
 * paintSpreadPhoto() works out the row's size in device pixels, gets the picture at that size from
 * spreadImage(), and copies the part under the panel's frame. The static cache in spreadImage()
 * has no lock, so calls must stay on one thread.
 */
#include "onboarding/PanelSlice.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace lunessa {

QImage spreadImage(ImageResource resource, QSize pixelSize)
{
    if (pixelSize.isEmpty())
        return {};
    static QCache<QString, QImage> cache(qsizetype(24) * 1024); // cost in KiB: about 24 MiB of scaled pictures
    const QString key = QStringLiteral("%1|%2x%3").arg(int(resource)).arg(pixelSize.width()).arg(pixelSize.height());
    if (const QImage* hit = cache.object(key))
        return *hit;
    // Decoded straight at the size it is drawn: much less work than the whole
    // photograph, and this runs while the first frame is painted.
    QImage decoded = resourceImage(resource, pixelSize);
    if (decoded.isNull())
        return {};
    auto* scaled = new QImage(std::move(decoded));
    // The copy shares its pixels and is taken before insert(), because QCache then owns the object
    // and deletes it at once if its cost exceeds the limit.
    QImage copy = *scaled;
    cache.insert(key, scaled, std::max<qsizetype>(1, scaled->sizeInBytes() / 1024));
    return copy;
}

void paintSpreadPhoto(QPainter& painter, const QPointF& target, const PanelSlice& slice, ImageResource resource,
                      qreal opacity)
{
    if (opacity <= 0 || slice.frame.isEmpty() || slice.spread.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::lround(slice.spread.width() * dpr))),
                       std::max(1, int(std::lround(slice.spread.height() * dpr))));
    const QImage image = spreadImage(resource, pixels);
    if (image.isNull())
        return;
    // Derived from the rounded pixel size rather than from dpr: a spread 163 wide at 1.25 gives
    // 204 pixels and a factor of about 1.2515, so the source rectangle ends exactly at the
    // picture's edge.
    const qreal sx = pixels.width() / slice.spread.width();
    const qreal sy = pixels.height() / slice.spread.height();
    const QRectF source(slice.frame.x() * sx, slice.frame.y() * sy, slice.frame.width() * sx,
                        slice.frame.height() * sy);
    const qreal before = painter.opacity();
    painter.setOpacity(before * opacity);
    painter.drawImage(QRectF(target, slice.frame.size()), image, source);
    painter.setOpacity(before);
}

} // namespace lunessa
