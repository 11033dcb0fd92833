#include "settings/StepSlider.h"

#include "ui/CoolDarkPalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {
constexpr qreal kKnob = 16;
}

StepSlider::StepSlider(const QString& accessibleName, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setAccessibleName(accessibleName);
    setSingleStep(1);
    setPageStep(1);
    setTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal StepSlider::positionOfStep(int step) const
{
    const qreal left = kKnob / 2;
    const qreal span = width() - kKnob;
    const int range = maximum() - minimum();
    if (range <= 0)
        return left;
    return left + span * (step - minimum()) / range;
}

int StepSlider::stepAt(qreal x) const
{
    const int range = maximum() - minimum();
    const qreal span = width() - kKnob;
    if (range <= 0 || span <= 0)
        return minimum();
    const qreal fraction = std::clamp((x - kKnob / 2) / span, 0.0, 1.0);
    return minimum() + int(std::lround(fraction * range));
}

void StepSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const qreal cy = 9;
    const QRectF track(kKnob / 2, cy - 2, width() - kKnob, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(CoolDarkPalette::surfaceAlt);
    p.drawRoundedRect(track, 2, 2);
    const qreal knobX = positionOfStep(value());
    p.setBrush(CoolDarkPalette::accent);
    p.drawRoundedRect(QRectF(track.left(), track.top(), knobX - track.left(), track.height()), 2, 2);

    p.setPen(QPen(CoolDarkPalette::textTertiary, 1));
    for (int step = minimum(); step <= maximum(); ++step) {
        const qreal x = std::round(positionOfStep(step)) + 0.5;
        p.drawLine(QPointF(x, cy + 8), QPointF(x, cy + 12));
    }

    p.setPen(QPen(CoolDarkPalette::black40, 1));
    p.setBrush(CoolDarkPalette::textPrimary);
    p.drawEllipse(QRectF(knobX - kKnob / 2 + 1, cy - kKnob / 2 + 1, kKnob - 2, kKnob - 2));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(CoolDarkPalette::withOpacity(CoolDarkPalette::accentLight, 0.7), 1.5));
        p.drawEllipse(QRectF(knobX - kKnob / 2, cy - kKnob / 2, kKnob, kKnob));
    }
}

void StepSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    setSliderDown(true);
    setValue(stepAt(event->position().x()));
}

void StepSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        setValue(stepAt(event->position().x()));
}

void StepSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    setValue(stepAt(event->position().x()));
    setSliderDown(false);
}

} // namespace lunessa
