#include "editor/NativeRange.h"

#include "ui/CoolDarkPalette.h"
#include "ui/ShadowPainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lunessa {

NativeRange::NativeRange(double lower, double upper, double step, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_step(step)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NativeRange::setValue(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

double NativeRange::fraction(double value, double lower, double upper)
{
    const double f = (value - lower) / (upper - lower);
    if (f < 1)
        return std::max(f, 0.0);
    return 1; // at or above the range, and NaN
}

double NativeRange::valueAt(double x, double width, double lower, double upper)
{
    double t = x / width;
    if (t < 1)
        t = std::max(t, 0.0);
    else
        t = 1;
    return (upper - lower) * t + lower;
}

void NativeRange::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is inset by half the thumb, so the thumb at either end stays
    // inside the widget while its centre sits on the track's end.
    const qreal w = trackWidth();
    const qreal fill = fraction(m_value, m_lower, m_upper) * w;
    const qreal mid = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(kInset, mid - 2, w, 4), 2, 2);
    p.fillPath(track, CoolDarkPalette::surface);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(kInset, mid - 2, fill, 4), 2, 2);
    p.fillPath(filled, CoolDarkPalette::textSecondary);
    const QRectF thumb(kInset + fill - 9, mid - 9, 18, 18);
    QPainterPath circle;
    circle.addEllipse(thumb);
    ShadowPainter::paint(p, circle, CoolDarkPalette::black40, 1.5, QPointF(0, 1));
    p.fillPath(circle, CoolDarkPalette::white);
    p.setPen(QPen(CoolDarkPalette::black8, 0.5));
    p.drawPath(circle);
    if (hasFocus()) {
        // The keys go to this slider: its thumb wears the focus ring.
        p.setPen(QPen(CoolDarkPalette::accent, 2));
        p.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    }
}

void NativeRange::mousePressEvent(QMouseEvent* event)
{
    // The press itself sets the value; there are no page steps.
    const double v = valueAt(event->position().x() - kInset, trackWidth(), m_lower, m_upper);
    setValue(v);
    Q_EMIT valueEdited(v);
}

void NativeRange::keyPressEvent(QKeyEvent* event)
{
    // A value outside the range (a fit may set one) steps from the end it is beyond.
    const double from = std::isnan(m_value) ? m_upper : std::clamp(m_value, m_lower, m_upper);
    double target = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target = from - m_step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target = from + m_step;
        break;
    case Qt::Key_Home:
        target = m_lower;
        break;
    case Qt::Key_End:
        target = m_upper;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const double v = std::clamp(target, m_lower, m_upper);
    if (v == m_value)
        return;
    setValue(v);
    Q_EMIT valueEdited(v);
}

void NativeRange::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double v = valueAt(event->position().x() - kInset, trackWidth(), m_lower, m_upper);
    setValue(v);
    Q_EMIT valueEdited(v);
}

} // namespace lunessa
