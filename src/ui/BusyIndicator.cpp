/*
 * Animates a ring of spokes by advancing a step counter on a timer and deriving each spoke's
 * opacity from it. The timer runs only between show and hide events, so a hidden indicator causes
 * no repaints.
 */
#include "ui/BusyIndicator.h"

#include <QPainter>
#include <QTimer>

namespace lunessa {

namespace {
constexpr int kSpokes = 8;
}

BusyIndicator::BusyIndicator(QColor tint, int diameter, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_diameter(diameter)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Eight steps of 100 ms make one turn in 0.8 s.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    const qreal outer = m_diameter / 2.0;
    for (int i = 0; i < kSpokes; ++i) {
        QColor colour = m_tint;
        // Adding kSpokes keeps the remainder from going negative. At step 1, spoke 0 gives 7 and
        // is opaque, while spoke 1 gives 0 and has opacity 0.25.
        colour.setAlphaF(0.25 + 0.75 * ((i - m_step + kSpokes) % kSpokes) / double(kSpokes - 1));
        painter.setPen(QPen(colour, std::max(1.5, m_diameter / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.9));
        painter.rotate(360.0 / kSpokes);
    }
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

} // namespace lunessa
