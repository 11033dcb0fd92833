/*
 * Paints a checkable button as a sliding switch. QAbstractButton keeps the checked state and
 * handles clicks and keys; paintEvent() reads that state afresh each time, so there is no second
 * copy to keep in step.
 */
#include "settings/SwitchToggle.h"

#include "ui/CoolDarkPalette.h"

#include <QPainter>
#include <QSignalBlocker>

namespace lunessa {

SwitchToggle::SwitchToggle(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName);
}

void SwitchToggle::showState(bool on)
{
    // A listener that writes the value back is not called for a change that came from the value;
    // setChecked() still repaints the switch.
    const QSignalBlocker blocker(this);
    setChecked(on);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    p.setPen(isChecked() ? Qt::NoPen : QPen(CoolDarkPalette::borderStrong, 1));
    p.setBrush(isChecked() ? CoolDarkPalette::accent : CoolDarkPalette::surfaceAlt);
    p.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    // At the 34 x 20 size hint the track runs from 1 to 33 and the knob is 14 wide, so x is 17
    // when on and 3 when off.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(CoolDarkPalette::black40);
    p.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    p.setBrush(CoolDarkPalette::textPrimary);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(CoolDarkPalette::withOpacity(CoolDarkPalette::accentLight, 0.7), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

} // namespace lunessa
