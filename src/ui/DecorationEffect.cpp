#include "ui/DecorationEffect.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace lunessa {

DecorationEffect::DecorationEffect(QObject* parent)
    : QGraphicsEffect(parent)
{
}

void DecorationEffect::setOutset(const QMarginsF& outset)
{
    if (m_outset == outset)
        return;
    m_outset = outset;
    updateBoundingRect();
}

void DecorationEffect::setOpacity(qreal opacity, bool repaint)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    if (repaint)
        refresh();
}

QRectF DecorationEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.marginsAdded(m_outset);
}

void DecorationEffect::refresh()
{
    update();
    if (auto* widget = qobject_cast<QWidget*>(parent())) {
        widget->update();
        if (QWidget* host = widget->parentWidget())
            host->update(widget->geometry().marginsAdded(m_outset.toMargins() + QMargins(1, 1, 1, 1)));
    }
}

void DecorationEffect::draw(QPainter* painter)
{
    if (m_prepare)
        m_prepare();
    const QRectF widgetRect = sourceBoundingRect(Qt::LogicalCoordinates);

    auto paintAll = [&](QPainter& p, const std::function<void()>& source) {
        if (m_behind) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            m_behind(p, widgetRect);
            p.restore();
        }
        p.save();
        source();
        p.restore();
        if (m_above) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            m_above(p, widgetRect);
            p.restore();
        }
    };

    // Opaque, the layer would change nothing: everything is drawn straight
    // onto the window, and only the content goes through a pixmap (drawn in
    // place, the content's painting would clip away what is drawn above it).
    if (m_opacity >= 1.0) {
        QPoint offset;
        const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        paintAll(*painter, [&] { painter->drawPixmap(offset, content); });
        return;
    }

    // Translucent, everything is composed in one layer first: the decorations
    // and the content then fade as one (a shadow never shows through a
    // translucent fill), and nothing the content's own painting clips away is lost.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRectF area = boundingRectFor(widgetRect);
    QPixmap layer((area.size() * dpr).toSize() + QSize(1, 1));
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPoint contentOffset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &contentOffset, QGraphicsEffect::NoPad);
    {
        QPainter lp(&layer);
        lp.translate(-area.topLeft());
        paintAll(lp, [&] { lp.drawPixmap(contentOffset, content); });
    }
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawPixmap(area.topLeft(), layer);
    painter->restore();
}

} // namespace lunessa
