#include "settings/StepperButtons.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lunessa {

StepperButtons::StepperButtons(const QString& accessibleName, QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName);
}

void StepperButtons::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(r, 4);
    p.fillPath(shape, CoolDarkPalette::surface);
    const qreal mid = r.center().y();
    if (m_pressed != 0) {
        p.save();
        p.setClipRect(m_pressed > 0 ? QRectF(r.left(), r.top(), r.width(), mid - r.top())
                                    : QRectF(r.left(), mid, r.width(), r.bottom() - mid));
        p.fillPath(shape, CoolDarkPalette::surfaceAlt);
        p.restore();
    }
    p.setPen(QPen(hasFocus() ? CoolDarkPalette::accentLight : CoolDarkPalette::borderStrong, 1));
    p.drawPath(shape);
    p.drawLine(QPointF(r.left() + 2, mid), QPointF(r.right() - 2, mid));

    // Two small chevrons.
    p.setPen(QPen(CoolDarkPalette::textPrimary, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal cx = r.center().x();
    const qreal half = 3;
    const qreal upY = r.top() + (mid - r.top()) / 2;
    const qreal downY = mid + (r.bottom() - mid) / 2;
    p.drawPolyline(QPolygonF({{cx - half, upY + 1.5}, {cx, upY - 1.5}, {cx + half, upY + 1.5}}));
    p.drawPolyline(QPolygonF({{cx - half, downY - 1.5}, {cx, downY + 1.5}, {cx + half, downY - 1.5}}));
}

void StepperButtons::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = event->position().y() < height() / 2.0 ? 1 : -1;
    update();
}

void StepperButtons::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pressed == 0)
        return;
    const int pressed = m_pressed;
    m_pressed = 0;
    update();
    if (!rect().contains(event->position().toPoint()))
        return;
    if (pressed > 0)
        Q_EMIT stepUp();
    else
        Q_EMIT stepDown();
}

void StepperButtons::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        Q_EMIT stepUp();
    else if (event->key() == Qt::Key_Down)
        Q_EMIT stepDown();
    else
        QWidget::keyPressEvent(event);
}

} // namespace lunessa
