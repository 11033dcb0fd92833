/*
 * Draws a push button in layers that share m_shownLook: paintEvent() paints icon and label, while
 * callbacks given to the DecorationEffect paint shadow and fill behind them and the outline above.
 * buttonLook() turns style and state into that look. After input or a change of the enabled state,
 * syncLook() works the look out again and asks for a repaint if it differs.
 */
#include "ui/CoolDarkButton.h"

#include "ui/CoolDarkPalette.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/DecorationEffect.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lunessa {

QFont CoolDarkButtonStyle::labelFont(Size size)
{
    return Typography::font(size == Size::compact ? TextStyle::callout : TextStyle::body, QFont::DemiBold);
}

ButtonLook buttonLook(const CoolDarkButtonStyle& style, bool isEnabled, bool isPressed)
{
    ButtonLook look;
    const bool filled = style.isPrimary || style.isSuccess;
    look.fill = style.isSuccess ? CoolDarkPalette::success : style.isPrimary ? CoolDarkPalette::accent : CoolDarkPalette::surface;
    if (!filled)
        look.border = CoolDarkPalette::border;
    look.label = filled ? CoolDarkPalette::textPrimary : CoolDarkPalette::textSecondary;
    if (filled && isEnabled)
        look.shadow = CoolDarkPalette::withOpacity(look.fill, 0.3);
    // Disabled is tested first, so a disabled button that is still down gets 0.5, not 0.8.
    look.opacity = !isEnabled ? 0.5 : isPressed ? 0.8 : 1.0;
    return look;
}

namespace {
constexpr int kIconSpacing = 6;
}

CoolDarkButton::CoolDarkButton(QWidget* parent)
    : CoolDarkButton(QString(), {}, parent)
{
}

CoolDarkButton::CoolDarkButton(const QString& text, CoolDarkButtonStyle style, QWidget* parent)
    : QPushButton(text, parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(CoolDarkButtonStyle::labelFont(m_style.size));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);

    m_decoration = new DecorationEffect(this);
    // A translucent button is composed in a layer of the widget's size plus this outset, so a
    // shadow reaching further would be cut off.
    const qreal reach = ShadowPainter::extent(CoolDarkButtonStyle::shadowRadius);
    m_decoration->setOutset(QMarginsF(reach, reach, reach, reach));
    m_decoration->setBehind([this](QPainter& p, const QRectF& r) {
        const QPainterPath shape = continuousRoundedRect(r, CoolDarkButtonStyle::cornerRadius);
        if (m_shownLook.shadow)
            ShadowPainter::paint(p, shape, *m_shownLook.shadow, CoolDarkButtonStyle::shadowRadius);
        p.fillPath(shape, m_shownLook.fill);
    });
    m_decoration->setAbove([this](QPainter& p, const QRectF& r) {
        if (!m_shownLook.border)
            return;
        // Half of this line falls outside the widget's rectangle, where paintEvent() could not
        // draw it.
        p.setPen(QPen(*m_shownLook.border, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(r, CoolDarkButtonStyle::cornerRadius));
    });
    // Runs at the start of each draw, before the content is rendered, and so catches state changes
    // that sent no event handled here, such as setDown() from code. Passing false keeps
    // setOpacity() from requesting another repaint during this one.
    m_decoration->setPrepare([this] {
        m_shownLook = currentLook();
        m_decoration->setOpacity(m_shownLook.opacity, false);
    });
    setGraphicsEffect(m_decoration);
    syncLook();
}

void CoolDarkButton::syncLook()
{
    const ButtonLook look = currentLook();
    if (look == m_shownLook && m_decoration->opacity() == look.opacity)
        return;
    m_shownLook = look;
    m_decoration->setOpacity(look.opacity);
    m_decoration->refresh();
}

// With a 40 by 17 label and a 16 by 16 icon, a regular button gets 40 + 16 + 6 + 32 = 94 by 17 +
// 20 = 37. A compact one with a 14-high label comes to 28 and is raised to 30.
QSize CoolDarkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const auto size = m_style.size;
    qreal width = metrics.horizontalAdvance(text());
    qreal labelHeight = metrics.height();
    if (!icon().isNull()) {
        width += iconSize().width() + (text().isEmpty() ? 0 : kIconSpacing);
        labelHeight = std::max(labelHeight, qreal(iconSize().height()));
    }
    width += 2 * CoolDarkButtonStyle::horizontalPadding(size);
    qreal height = labelHeight + 2 * CoolDarkButtonStyle::verticalPadding(size);
    if (const auto minimum = CoolDarkButtonStyle::minimumHeight(size))
        height = std::max(height, *minimum);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize CoolDarkButton::minimumSizeHint() const
{
    return sizeHint();
}

void CoolDarkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(m_shownLook.label);

    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(text());
    const bool hasIcon = !icon().isNull();
    const QSizeF iconSz = hasIcon ? QSizeF(iconSize()) : QSizeF();
    const qreal total = textWidth + (hasIcon ? iconSz.width() + (text().isEmpty() ? 0 : kIconSpacing) : 0);
    qreal x = (width() - total) / 2;
    if (hasIcon) {
        const QRectF iconRect(x, (height() - iconSz.height()) / 2, iconSz.width(), iconSz.height());
        icon().paint(&p, iconRect.toAlignedRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconSz.width() + kIconSpacing;
    }
    // drawText() takes the baseline, not the top: with height 37, text height 17 and ascent 13 it
    // is 10 + 13 = 23.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    p.drawText(QPointF(x, baseline), text());
}

void CoolDarkButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        syncLook();
    QPushButton::changeEvent(event);
}

bool CoolDarkButton::event(QEvent* event)
{
    // The base class must go first, since its handlers change isDown(), which syncLook() reads.
    // Setters in the constructor can also send events here while m_decoration is still null; those
    // types are not listed below, and must not be.
    const bool result = QPushButton::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
        syncLook();
        break;
    default:
        break;
    }
    return result;
}

} // namespace lunessa
