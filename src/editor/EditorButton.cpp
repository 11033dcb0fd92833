/*
 * Draws the editor's flat buttons and the turning arc that marks work under way. State flows one
 * way: the setters store a change and ask for a repaint, paintEvent() asks currentLook() for the
 * colours and opacity, and editorButtonLook() decides those from its arguments alone. Size and
 * painting both measure the label with the same sum, so a change to one has to be made in the
 * other.
 */
#include "editor/EditorButton.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/HoverReader.h"
#include "ui/IconImage.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lunessa {

namespace {
constexpr qreal kCornerRadius = 7;
}

void paintBusyArc(QPainter& painter, const QRectF& rect, qreal angle, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 2-wide pen, so the stroke stays inside `rect`.
    const QRectF ring = rect.adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(CoolDarkPalette::withOpacity(colour, 0.25), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. The minus
    // sign therefore turns the arc clockwise: at angle 90 it starts at six o'clock.
    painter.drawArc(ring, int(-angle * 16), 100 * 16);
    painter.restore();
}

QVariantAnimation* busyArcTurn(QWidget* owner)
{
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(900);
    // Loops until stopped; 0 and 360 degrees draw the same arc, so the restart does not show.
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return turn;
}

EditorButtonLook editorButtonLook(EditorButtonStyle style, bool isEnabled, bool isPressed, bool isHovered,
                                  bool isActive)
{
    // Hover never shows on a disabled control (HoverReader already says so;
    // kept here so the look is right whatever the caller passes).
    const bool hovered = isHovered && isEnabled;
    EditorButtonLook look;
    switch (style) {
    case EditorButtonStyle::inspectorRow:
        look.opacity = isPressed ? 0.75 : 1;
        break;
    case EditorButtonStyle::hoverRow:
        if (hovered)
            look.fill = CoolDarkPalette::surface;
        look.opacity = isPressed ? 0.7 : 1;
        break;
    case EditorButtonStyle::headerSecondary:
        look.fill = hovered ? CoolDarkPalette::surfaceAlt : CoolDarkPalette::surface;
        look.border = CoolDarkPalette::borderStrong;
        // Disabled outranks pressed here; the other styles do not dim for being disabled.
        look.opacity = !isEnabled ? 0.4 : (isPressed ? 0.8 : 1);
        break;
    case EditorButtonStyle::hud:
        // Active outranks hover, so an active button keeps its fill under the pointer.
        if (isActive)
            look.fill = CoolDarkPalette::white8;
        else if (hovered)
            look.fill = CoolDarkPalette::white5;
        look.tint = isActive ? CoolDarkPalette::textPrimary : CoolDarkPalette::textSecondary;
        look.opacity = isPressed ? 0.7 : 1;
        break;
    }
    return look;
}

EditorButton::EditorButton(EditorButtonStyle style, Label label, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_label(std::move(label))
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setText(m_label.text);
    // This style has no hover look, so it gets no reader and isHovered() stays false for it.
    if (style != EditorButtonStyle::inspectorRow) {
        m_hover = new HoverReader(this);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EditorButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

bool EditorButton::isHovered() const
{
    return m_hover && m_hover->isHovered();
}

EditorButtonLook EditorButton::currentLook() const
{
    return editorButtonLook(m_style, isEnabled(), isDown(), isHovered(), m_active);
}

void EditorButton::setLabelText(const QString& text)
{
    if (m_label.text == text)
        return;
    m_label.text = text;
    // Painting uses m_label.text; the base class's copy is kept equal to it. The width depends on
    // the text, so the layout has to ask for the size hint again.
    setText(text);
    updateGeometry();
    update();
}

void EditorButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // Made on the first change of state, which is always to busy, so paintEvent() can rely on
    // m_spin whenever m_busy is set.
    if (!m_spin)
        m_spin = busyArcTurn(this);
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

QSize EditorButton::sizeHint() const
{
    if (m_label.fixedSize)
        return *m_label.fixedSize;
    qreal width = 2.0 * m_label.horizontalPadding;
    if (m_label.icon)
        width += m_label.iconSize.width();
    if (!m_label.text.isEmpty()) {
        if (m_label.icon)
            width += m_label.spacing;
        width += QFontMetricsF(m_label.font).horizontalAdvance(m_label.text);
    }
    // Rounded up so the text is not cut: padding 10 on both sides, a 14-wide icon, spacing 4 and
    // text of 40.2 make 78.2, so 79.
    return QSize(int(std::ceil(width)), m_label.height);
}

void EditorButton::paintEvent(QPaintEvent*)
{
    const EditorButtonLook look = currentLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_busy ? 1 : look.opacity);
    // Half a point in from each edge, so the 1-wide border is not cut off at the widget's bounds.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(frame, kCornerRadius);
    if (look.fill)
        p.fillPath(shape, *look.fill);

    // The width of icon, gap and text without the padding. Centring by it also places the label
    // properly when a fixed size overrides the sum.
    const QSizeF content = [&] {
        qreal w = 0;
        if (m_label.icon)
            w += m_label.iconSize.width();
        if (!m_label.text.isEmpty()) {
            if (m_label.icon)
                w += m_label.spacing;
            w += QFontMetricsF(m_label.font).horizontalAdvance(m_label.text);
        }
        return QSizeF(w, height());
    }();
    qreal x = (width() - content.width()) / 2;
    if (m_label.icon) {
        const QRectF iconRect(x, (height() - m_label.iconSize.height()) / 2, m_label.iconSize.width(),
                              m_label.iconSize.height());
        // The arc takes the icon's rectangle, so the text does not move when the busy state
        // changes. A button without an icon shows no arc.
        if (m_busy)
            paintBusyArc(p, iconRect, m_spin->currentValue().toReal(), look.tint.value_or(m_label.iconColour));
        else
            iconImage(*m_label.icon).paint(p, iconRect, look.tint.value_or(m_label.iconColour));
        x += m_label.iconSize.width() + m_label.spacing;
    }
    if (!m_label.text.isEmpty()) {
        p.setFont(m_label.font);
        p.setPen(look.tint.value_or(m_label.textColour));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label.text);
    }
    if (look.border) {
        p.setPen(QPen(*look.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}

} // namespace lunessa
