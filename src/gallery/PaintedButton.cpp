/*
 * Draws a button in two layers. paintEvent paints the fill, icon and text inside the widget, while
 * a DecorationEffect, created only for looks with a shadow or border, adds the shadow behind and
 * the outline above. Disabled dimming takes one of two paths: through the effect when there is
 * one, otherwise through the painter. sizeHint and paintEvent measure the content by the same
 * rules, so a change to one must be made in the other.
 */
#include "gallery/PaintedButton.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/DecorationEffect.h"
#include "ui/ShadowPainter.h"

#include <QEvent>
#include <QPainter>

namespace lunessa {

PaintedButton::PaintedButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
{
    setText(text);
    setAccessibleName(text);
    setFont(m_look.font);
    setFocusPolicy(Qt::TabFocus);
    if (m_look.shadow || m_look.border) {
        m_effect = new DecorationEffect(this);
        // A border alone needs 1 pixel of room, because its 1-wide pen is centred on the edge and
        // so reaches half a pixel outside the widget.
        const qreal reach = m_look.shadow ? ShadowPainter::extent(m_look.shadowRadius, {0, m_look.shadowY}) : 1;
        m_effect->setOutset(QMarginsF(reach, reach, reach, reach));
        m_effect->setBehind([this](QPainter& painter, const QRectF& rect) {
            if (m_look.shadow && isEnabled())
                ShadowPainter::paint(painter, continuousRoundedRect(rect, m_look.cornerRadius), *m_look.shadow,
                                     m_look.shadowRadius, {0, m_look.shadowY});
        });
        m_effect->setAbove([this](QPainter& painter, const QRectF& rect) {
            if (!m_look.border)
                return;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(*m_look.border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(continuousRoundedRect(rect, m_look.cornerRadius));
        });
        // changeEvent sees only later changes, so the starting opacity has to be set here.
        m_effect->setOpacity(shownOpacity(), false);
        setGraphicsEffect(m_effect);
    }
}

QSize PaintedButton::sizeHint() const
{
    const QFontMetricsF metrics(m_look.font);
    qreal width = 2 * m_look.horizontalPadding;
    // Spacing counts only between an icon and a text. With padding 12, a 12-wide icon, spacing 6
    // and a 40-wide text, the width is 24 + 12 + 6 + 40 = 82.
    if (m_look.icon.isValid())
        width += m_look.iconSize.width() + (text().isEmpty() ? 0 : m_look.spacing);
    width += metrics.horizontalAdvance(text());
    const qreal contentHeight = std::max(text().isEmpty() ? 0.0 : metrics.height(), m_look.icon.isValid() ? m_look.iconSize.height() : 0.0);
    // A fixed height wins over content and padding alike; otherwise a lone 12-high icon with
    // vertical padding 4 gives 20.
    const int height = m_look.height.value_or(qCeil(contentHeight + 2 * m_look.verticalPadding));
    return QSize(qCeil(width), height);
}

void PaintedButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && m_effect)
        m_effect->setOpacity(shownOpacity());
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With an effect, the disabled opacity must stay out of the painter, or it would count twice:
    // 0.45 * 0.45 is about 0.2. Only the pressed dimming is applied in both cases.
    if (!m_effect)
        painter.setOpacity(shownOpacity() * (isDown() ? 0.8 : 1.0));
    else if (isDown())
        painter.setOpacity(0.8);
    const QRectF bounds = rect();
    if (m_look.fill)
        painter.fillPath(continuousRoundedRect(bounds, m_look.cornerRadius), *m_look.fill);

    const QFontMetricsF metrics(m_look.font);
    const qreal textWidth = metrics.horizontalAdvance(text());
    qreal contentWidth = textWidth;
    if (m_look.icon.isValid())
        contentWidth += m_look.iconSize.width() + (text().isEmpty() ? 0 : m_look.spacing);
    // Centred content 60 wide in a button 100 wide starts at 20. In a button narrower than its
    // content, x turns negative and both ends are cut equally.
    qreal x = m_look.leading ? m_look.horizontalPadding : (bounds.width() - contentWidth) / 2;
    if (m_look.icon.isValid()) {
        m_look.icon.paint(painter,
                          QRectF(x, (bounds.height() - m_look.iconSize.height()) / 2, m_look.iconSize.width(),
                                 m_look.iconSize.height()),
                          m_look.iconTint);
        x += m_look.iconSize.width() + m_look.spacing;
    }
    if (!text().isEmpty()) {
        painter.setFont(m_look.font);
        painter.setPen(m_look.textColour);
        painter.drawText(QRectF(x, 0, textWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

} // namespace lunessa
