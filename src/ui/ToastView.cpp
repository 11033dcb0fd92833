/*
 * Draws the toast text itself and leaves the card's shadow, fill and outline to a
 * DecorationEffect. The shadow reaches past the widget's rectangle, so the effect gets an outset
 * for it. Measuring and painting share the same font, padding and text flags, which keeps the
 * wrapped lines inside the measured height.
 */
#include "ui/ToastView.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/DecorationEffect.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace lunessa {

namespace {
constexpr qreal kShadowRadius = 8;
constexpr QPointF kShadowOffset{0, 4};
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignCenter;
} // namespace

ToastView::ToastView(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Typography::font(TextStyle::callout, QFont::Medium));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_decoration = new DecorationEffect(this);
    // For radius 8 and offset (0, 4) the reach is 17 on each side; a smaller outset could cut the
    // shadow off.
    const qreal reach = ShadowPainter::extent(kShadowRadius, kShadowOffset);
    m_decoration->setOutset(QMarginsF(reach, reach, reach, reach));
    m_decoration->setBehind([](QPainter& p, const QRectF& r) {
        const QPainterPath shape = continuousRoundedRect(r, cornerRadius);
        // The shadow image also covers the area under the shape, so the surface fill has to follow
        // it.
        ShadowPainter::paint(p, shape, CoolDarkPalette::black40, kShadowRadius, kShadowOffset);
        p.fillPath(shape, CoolDarkPalette::surface);
    });
    m_decoration->setAbove([](QPainter& p, const QRectF& r) {
        p.setPen(QPen(CoolDarkPalette::border, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(r, cornerRadius));
    });
    // The widget now owns the effect and would delete it if another were installed, which would
    // leave m_decoration dangling.
    setGraphicsEffect(m_decoration);
}

void ToastView::setMessage(const QString& message)
{
    if (m_message == message)
        return;
    m_message = message;
    // The size hint depends on the text, so a parent layout has to be told to ask for it again.
    updateGeometry();
    update();
}

void ToastView::setPresentationOpacity(qreal opacity)
{
    m_decoration->setOpacity(opacity);
}

QSize ToastView::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The huge rectangle prevents wrapping, so only line breaks in the message split it. Text
    // measuring 100 by 15 gives a hint of 128 by 31.
    const QRect text = metrics.boundingRect(QRect(0, 0, 100000, 100000), kTextFlags, m_message);
    return QSize(text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding);
}

int ToastView::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    // The padding comes off before wrapping, so a card 128 wide wraps its text at 100.
    const int textWidth = std::max(1, width - 2 * horizontalPadding);
    const QRect text = metrics.boundingRect(QRect(0, 0, textWidth, 100000), kTextFlags, m_message);
    return text.height() + 2 * verticalPadding;
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(CoolDarkPalette::textPrimary);
    p.drawText(rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding), kTextFlags,
               m_message);
}

} // namespace lunessa
