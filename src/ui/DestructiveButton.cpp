/*
 * Paints a compact button as nothing but its centred label in the danger colour; the base class's
 * paintEvent() is not called.
 */
#include "ui/DestructiveButton.h"

#include "ui/CoolDarkPalette.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lunessa {

DestructiveButton::DestructiveButton(const QString& text, QWidget* parent)
    : CoolDarkButton(text, CoolDarkButtonStyle{false, false, CoolDarkButtonStyle::Size::compact}, parent)
{
}

void DestructiveButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(CoolDarkPalette::danger);
    const QFontMetricsF metrics(font());
    const qreal x = (width() - metrics.horizontalAdvance(text())) / 2;
    // drawText() takes the baseline: with a height of 28, a line height of 16 and an ascent of 12,
    // it lies at 18.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    p.drawText(QPointF(x, baseline), text());
}

} // namespace lunessa
