/*
 * Paints a placeholder whose moving highlight is driven by a looping animation: each value becomes
 * m_phase and asks for a repaint, which hands it to paintBlock. The animation runs only between
 * showEvent and hideEvent, so a hidden block causes no timer work. paintBlock is static and uses
 * only its arguments, so other painters can share it.
 */
#include "gallery/SkeletonBlock.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace lunessa {

SkeletonBlock::SkeletonBlock(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(-1.0);
    m_animation->setEndValue(2.0);
    m_animation->setDuration(1400);
    m_animation->setEasingCurve(Easing::easeInOut());
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkeletonBlock::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void SkeletonBlock::paintBlock(QPainter& painter, const QRectF& rect, qreal phase, qreal radius)
{
    // At phase 0.5 a block 200 wide from x = 0 has its gradient from 40 to 160, brightest at 100.
    // At phases -1 and 2 the gradient lies outside the block, whose whole width then shows the
    // padded end colour, so the loop restarts without a jump.
    const qreal startX = std::max(phase - 0.3, 0.0);
    const qreal endX = std::min(phase + 0.3, 1.3);
    QLinearGradient gradient(rect.left() + startX * rect.width(), 0, rect.left() + endX * rect.width(), 0);
    gradient.setColorAt(0, CoolDarkPalette::panel);
    gradient.setColorAt(0.5, CoolDarkPalette::surface);
    gradient.setColorAt(1, CoolDarkPalette::panel);
    painter.setRenderHint(QPainter::Antialiasing);
    if (radius > 0)
        painter.fillPath(continuousRoundedRect(rect, radius), gradient);
    else
        painter.fillRect(rect, gradient);
}

void SkeletonBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBlock(painter, rect(), m_phase, m_radius);
}

void SkeletonBlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void SkeletonBlock::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

} // namespace lunessa
