#include "settings/SmallSpinner.h"

#include "ui/CoolDarkPalette.h"

#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {
constexpr int kTicks = 8;
}

SmallSpinner::SmallSpinner(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("progress"));
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kTicks;
        update();
    });
}

void SmallSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal outer = std::min(width(), height()) / 2.0 - 1;
    const qreal inner = outer * 0.5;
    for (int i = 0; i < kTicks; ++i) {
        const int age = (m_step - i + kTicks) % kTicks;
        QColor colour = CoolDarkPalette::textSecondary;
        colour.setAlphaF(1.0 - 0.8 * age / double(kTicks - 1));
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        const qreal a = 2 * M_PI * i / kTicks - M_PI / 2;
        p.drawLine(c + QPointF(std::cos(a) * inner, std::sin(a) * inner),
                   c + QPointF(std::cos(a) * outer, std::sin(a) * outer));
    }
}

void SmallSpinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void SmallSpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace lunessa
