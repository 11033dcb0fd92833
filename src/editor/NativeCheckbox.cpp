/*
 * Draws a check box row by hand on top of QAbstractButton, which supplies the click handling and
 * the checked state that painting reads. The constructor makes the button checkable, and the mark
 * itself comes from a free function that other widgets can call with their own box, colour and
 * line width.
 */
#include "editor/NativeCheckbox.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lunessa {

NativeCheckbox::NativeCheckbox(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(Typography::font(TextStyle::body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NativeCheckbox::sizeHint() const
{
    // The label starts at x = 28, past the 18-unit box and a gap of 10. Rounding up keeps its last
    // glyph whole: a label 61.2 wide gives 90.
    return QSize(int(std::ceil(28 + QFontMetricsF(font()).horizontalAdvance(text()))), 20);
}

void NativeCheckbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The half-unit offset centres the 1-unit outline on whole pixels, so box and pen together
    // cover 18 units.
    const QRectF box(0.5, (height() - 18) / 2.0 + 0.5, 17, 17);
    const QPainterPath shape = continuousRoundedRect(box, 5);
    p.fillPath(shape, on ? CoolDarkPalette::accent : CoolDarkPalette::fieldBackground);
    p.setPen(QPen(on ? CoolDarkPalette::accent : CoolDarkPalette::border, 1));
    p.drawPath(shape);
    if (on)
        paintCheckmark(p, box, CoolDarkPalette::textPrimary, 2);
    p.setPen(CoolDarkPalette::textPrimary);
    p.setFont(font());
    p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}


// The corners are fractions of the box, so one shape fits every size. It leaves the painter's pen
// and brush changed.
void paintCheckmark(QPainter& p, const QRectF& box, const QColor& colour, qreal width)
{
    QPainterPath mark;
    mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
}

} // namespace lunessa
