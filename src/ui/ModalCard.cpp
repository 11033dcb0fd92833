/*
 * Draws the rounded panel of a modal sheet and makes its text labels.
 */
#include "ui/ModalCard.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lunessa {

ModalCard::ModalCard(qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void ModalCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 covers half a unit on each side of the path. Inset by 0.5, a 100-wide card
    // has its path from 0.5 to 99.5, and the outline reaches from 0 to 100 without being clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(r, m_radius);
    p.fillPath(shape, CoolDarkPalette::panel);
    p.setPen(QPen(CoolDarkPalette::border, 1));
    p.drawPath(shape);
}

void ModalCard::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would go on to the parent widget.
    event->accept();
}

QLabel* modalCardLabel(const QString& text, TextStyle style, QFont::Weight weight, const QColor& colour,
                       QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(Typography::font(style, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace lunessa
