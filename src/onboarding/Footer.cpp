/*
 * Lays out the two buttons at the right and paints a status dot and text in the space left of
 * them. The buttons are private to this file, and their clicks are passed to the callbacks given
 * to the constructor. The type determines the Continue text and so the row's geometry, which
 * refresh() brings up to date, while the display count affects only what paintEvent() draws.
 */
#include "onboarding/Footer.h"

#include "model/AppSettings.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {

// Used for both the fill and the outline, so the two follow the same curve.
constexpr qreal buttonRadius = 9;

// Cancel (outlined) or Continue (accent-filled with a rim and a glow).
class FooterButton : public QAbstractButton {
public:
    FooterButton(bool isPrimary, QWidget* parent)
        : QAbstractButton(parent)
        , m_isPrimary(isPrimary)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // Must be the font paintEvent() uses, or the text would not fit the size given here.
        const QFontMetricsF m(Typography::font(TextStyle::body, QFont::DemiBold));
        // Adds 18 on the left and right and 11 above and below; rounding up keeps a fractional
        // width from clipping the text.
        return QSize(int(std::ceil(m.horizontalAdvance(text()) + 36)), int(std::ceil(m.height() + 22)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const QPainterPath shape = continuousRoundedRect(r, buttonRadius);
        if (m_isPrimary) {
            ShadowPainter::paint(p, shape, CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.32), 12,
                                 QPointF(0, 4));
            // darker(115) divides the colour's brightness by 1.15 while the button is held down.
            p.fillPath(shape, isDown() ? CoolDarkPalette::accent.darker(115) : CoolDarkPalette::accent);
            QLinearGradient rim(r.topLeft(), r.bottomLeft());
            rim.setColorAt(0, CoolDarkPalette::white15);
            rim.setColorAt(1, QColor(255, 255, 255, 0));
            // A pen with a gradient brush lets the rim fade from the top edge to nothing at the
            // bottom.
            p.setPen(QPen(QBrush(rim), 1));
        } else {
            if (isDown())
                p.fillPath(shape, CoolDarkPalette::white5);
            p.setPen(QPen(CoolDarkPalette::border, 1));
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), buttonRadius));
        p.setFont(Typography::font(TextStyle::body, QFont::DemiBold));
        p.setPen(m_isPrimary ? CoolDarkPalette::textPrimary : CoolDarkPalette::textSecondary);
        p.drawText(r, Qt::AlignCenter, text());
    }

private:
    bool m_isPrimary;
};

} // namespace

Footer::Footer(int displayCount, WallpaperType selectedType, std::function<void()> onCancel,
               std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent)
    , m_displayCount(displayCount)
    , m_type(selectedType)
    , m_cancel(new FooterButton(false, this))
    , m_continue(new FooterButton(true, this))
{
    m_cancel->setText(lunessa::tr("Cancel"));
    // The callback is moved into the connection, which keeps it as long as the button lives.
    // Calling an empty std::function throws, hence the check.
    connect(m_cancel, &QAbstractButton::clicked, this, [callback = std::move(onCancel)] {
        if (callback)
            callback();
    });
    connect(m_continue, &QAbstractButton::clicked, this, [callback = std::move(onContinue)] {
        if (callback)
            callback();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch takes the spare width on the left, where paintEvent() writes the status.
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_continue);
    // Gives the Continue button its first text; the constructor sets only that of Cancel.
    refresh();
}

void Footer::setDisplayCount(int count)
{
    if (count == m_displayCount)
        return;
    m_displayCount = count;
    // No button depends on the count, so a repaint is enough.
    update();
}

void Footer::setSelectedType(WallpaperType type)
{
    if (type == m_type)
        return;
    m_type = type;
    refresh();
}

void Footer::refresh()
{
    m_continue->setText(lunessa::tr("Continue with %1").arg(label(m_type)));
    // The new text changes the button's size hint, so the layout has to ask for it again.
    m_continue->updateGeometry();
    // A wider or narrower Continue button moves Cancel, and with it the right limit of the status
    // text.
    update();
}

QString Footer::statusText() const
{
    return displayCountText(m_displayCount);
}

QColor Footer::dotColour() const
{
    // With no display connected the dot turns to the muted text colour.
    return m_displayCount >= 1 ? CoolDarkPalette::success : CoolDarkPalette::textTertiary;
}

void Footer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    QPainterPath dot;
    // The dot spans 0 to 6 across, which leaves a gap of 6 before the text at 12.
    dot.addEllipse(QPointF(3, cy), 3, 3);
    if (dotGlows())
        ShadowPainter::paint(p, dot, CoolDarkPalette::withOpacity(CoolDarkPalette::success, 0.6), 4);
    p.fillPath(dot, dotColour());
    p.setFont(Typography::font(TextStyle::callout));
    p.setPen(CoolDarkPalette::textTertiary);
    // The text ends 12 short of Cancel. If Cancel sat at 20, the limit would be 8 and the width
    // -4, which the maximum below turns into 0.
    const qreal textRight = m_cancel->geometry().left() - 12;
    p.drawText(QRectF(12, 0, std::max<qreal>(0, textRight - 12), height()), Qt::AlignLeft | Qt::AlignVCenter,
               statusText());
}

} // namespace lunessa
