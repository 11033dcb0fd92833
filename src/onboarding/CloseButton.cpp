/*
 * Draws a small button wholly by hand, reading the hover state from a HoverReader child at each
 * repaint to pick the symbol's tint.
 */
#include "onboarding/CloseButton.h"

#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/HoverReader.h"
#include "ui/SystemSymbol.h"

#include <QPainter>

namespace lunessa {

CloseButton::CloseButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_hover(new HoverReader(this))
{
    setFixedSize(side, side);
    // Without a focus policy, a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(lunessa::tr("Close"));
    setToolTip(lunessa::tr("Close"));
}

bool CloseButton::isHovered() const
{
    return m_hover->isHovered();
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const QPainterPath shape = continuousRoundedRect(r, 8);
    // A light frosted fill under the panel colour stands in for the material.
    p.fillPath(shape, CoolDarkPalette::white5);
    p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::surface, 0.75));
    p.setPen(QPen(CoolDarkPalette::border, 1));
    // Half a unit inwards keeps the one-unit pen inside the widget: its centre line runs from 0.5
    // to 27.5 of 28.
    p.drawPath(continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8));
    const QColor tint = isHovered() ? CoolDarkPalette::textPrimary : CoolDarkPalette::textSecondary;
    // The 10 by 10 symbol spans 9 to 19 on both axes.
    symbolImage(SystemSymbol::xmark).paint(p, QRectF(r.center() - QPointF(5, 5), QSizeF(10, 10)), tint);
}

} // namespace lunessa
