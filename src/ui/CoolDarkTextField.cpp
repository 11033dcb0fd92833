/*
 * Wraps a frameless, transparent QLineEdit in a field whose fill, outline and focus ring are
 * painted by a DecorationEffect. Focus changes of the inner edit are seen through an event filter
 * and passed to setFocused(), which starts an animation. Each animation step stores
 * m_focusProgress and refreshes the effect, whose callback derives the ring's opacity and the
 * outline's colour from it.
 */
#include "ui/CoolDarkTextField.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/DecorationEffect.h"
#include "ui/Easing.h"
#include "ui/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

namespace lunessa {

namespace {

constexpr qreal kRadius = 7;
constexpr int kPadding = 11;
constexpr int kMinimumHeight = 36;
constexpr int kFocusAnimationMs = 120;

// Blends each channel linearly and rounds it: halfway from border (42, 42, 50) to accent (94, 92,
// 230) gives (68, 67, 140). Keep t within 0...1, since beyond it a channel can leave 0...255 and
// make the colour invalid.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    auto lerp = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()), lerp(from.blue(), to.blue()),
                  lerp(from.alpha(), to.alpha()));
}

} // namespace

CoolDarkTextField::CoolDarkTextField(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setFont(Typography::font(TextStyle::body));
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = m_edit->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The fill is painted behind the content by the effect, so an opaque base here would cover
        // it with a square-cornered block.
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::Text, CoolDarkPalette::textPrimary);
        pal.setColor(group, QPalette::PlaceholderText, CoolDarkPalette::textTertiary);
        pal.setColor(group, QPalette::Highlight, CoolDarkPalette::accent);
        pal.setColor(group, QPalette::HighlightedText, CoolDarkPalette::textPrimary);
    }
    m_edit->setPalette(pal);
    m_edit->setAutoFillBackground(false);
    m_edit->installEventFilter(this);
    // Focus given to the field goes on to the edit, which is why focus events are watched there
    // and not on this widget.
    setFocusProxy(m_edit);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, 0, kPadding, 0);
    layout->addWidget(m_edit, 1, Qt::AlignVCenter);

    connect(m_edit, &QLineEdit::textChanged, this, &CoolDarkTextField::textChanged);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kFocusAnimationMs);
    m_animation->setEasingCurve(Easing::easeInOut());
    // m_decoration is created further down; this is fine because the animation first starts in
    // setFocused().
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_focusProgress = value.toReal();
        m_decoration->refresh();
    });

    m_decoration = new DecorationEffect(this);
    // The ring reaches 1.5 points past the edge (half of 3), so 2 leaves a little room for
    // antialiasing.
    m_decoration->setOutset(QMarginsF(2, 2, 2, 2));
    m_decoration->setBehind([](QPainter& p, const QRectF& r) {
        p.fillPath(continuousRoundedRect(r, kRadius), CoolDarkPalette::fieldBackground);
    });
    m_decoration->setAbove([this](QPainter& p, const QRectF& r) {
        const QPainterPath shape = continuousRoundedRect(r, kRadius);
        p.setBrush(Qt::NoBrush);
        if (m_focusProgress > 0) {
            // The soft ring: 3 points wide and centred on the edge, so half of
            // it lies outside the field. (Its half-point blur is below what a
            // pixel shows and is left out.)
            const QColor ring = CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.35 * m_focusProgress);
            p.setPen(QPen(ring, 3.0));
            p.drawPath(shape);
        }
        // Drawn after the ring so that the outline stays visible on top of it.
        p.setPen(QPen(mix(CoolDarkPalette::border, CoolDarkPalette::accent, m_focusProgress), 1.0));
        p.drawPath(shape);
    });
    setGraphicsEffect(m_decoration);
}

QString CoolDarkTextField::text() const
{
    return m_edit->text();
}

void CoolDarkTextField::setText(const QString& text)
{
    // A changed text makes the edit emit textChanged, so listeners hear of changes made by code as
    // well as typing.
    m_edit->setText(text);
}

QString CoolDarkTextField::placeholder() const
{
    return m_edit->placeholderText();
}

void CoolDarkTextField::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

QSize CoolDarkTextField::sizeHint() const
{
    const QSize edit = m_edit->sizeHint();
    return QSize(edit.width() + 2 * kPadding, std::max(kMinimumHeight, edit.height()));
}

QSize CoolDarkTextField::minimumSizeHint() const
{
    // Leaves the edit 8 points between the paddings: 11 + 8 + 11 = 30 wide.
    return QSize(2 * kPadding + 8, std::max(kMinimumHeight, m_edit->minimumSizeHint().height()));
}

bool CoolDarkTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        // The focus reason is not looked at, so losing focus to a popup menu also counts as
        // unfocused.
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void CoolDarkTextField::mousePressEvent(QMouseEvent* event)
{
    // Reached by clicks on the padding, which miss the edit.
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void CoolDarkTextField::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    m_animation->stop();
    // Starting from the current progress avoids a jump when focus flips midway: lost at 0.4, it
    // runs from 0.4 to 0, still over the full 120 ms.
    m_animation->setStartValue(m_focusProgress);
    m_animation->setEndValue(focused ? 1.0 : 0.0);
    m_animation->start();
    Q_EMIT focusedChanged(focused);
}

} // namespace lunessa
