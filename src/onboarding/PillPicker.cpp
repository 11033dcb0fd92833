/*
 * Draws three equal pills and a highlight whose position is a Transition counted in pills, so 0 is
 * the first pill and 2 the last. Clicks go through select(), which reports the change, and outside
 * changes through setSelection(), which does not; both end in slideTo(). That starts the
 * transition and a repaint timer, and each paint reads the highlight's position from the clock.
 * Layout, hit testing and painting share the same pill geometry.
 */
#include "onboarding/PillPicker.h"

#include "platform/system/Clock.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ShadowPainter.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace lunessa {

namespace {

constexpr qreal rowPadding = 4;
constexpr qreal rowRadius = 11;
constexpr qreal highlightRadius = 8;

int position(WallpaperType type)
{
    const auto& order = PillPicker::order;
    return int(std::find(order.begin(), order.end(), type) - order.begin());
}

SystemSymbol symbol(WallpaperType type)
{
    switch (type) {
    case WallpaperType::dynamic:
        return SystemSymbol::clock;
    case WallpaperType::appearance:
        return SystemSymbol::circleLefthalfFilled;
    case WallpaperType::standard:
        return SystemSymbol::photoFill;
    }
    return SystemSymbol::photoFill;
}

} // namespace

QEasingCurve PillPicker::slideCurve()
{
    return Motion::cubic(0.4, 0, 0.2, 1);
}

// The highlight starts on the given selection without a slide. The clock is kept by reference and
// must outlive the picker.
PillPicker::PillPicker(WallpaperType selection, Clock& clock, ChangeHandler onChange, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_clock(clock)
    , m_onChange(std::move(onChange))
    , m_highlightLeft(position(selection))
{
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        // The repaint is requested before the check, so the tick that finds the slide finished
        // still paints the highlight at its final place.
        update();
        if (!m_highlightLeft.isRunning(nowMs()))
            m_frames.stop();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on a pill leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
}

qint64 PillPicker::nowMs() const
{
    return m_clock.monotonicMs();
}

QSize PillPicker::sizeHint() const
{
    // Measured in the heavier weight used for the selected pill, so the size hint does not depend
    // on which pill is selected.
    const QFontMetricsF m(Typography::font(TextStyle::body, QFont::DemiBold));
    qreal widest = 0;
    for (WallpaperType t : order)
        widest = std::max(widest, m.horizontalAdvance(label(t)));
    // Left padding, symbol, gap, text and right padding. A widest label of 60 gives pills of 110
    // and a row of 3 * 110 + 8 = 338.
    const qreal pill = 14 + 14 + 8 + widest + 14;
    return QSize(int(std::ceil(3 * pill + 2 * rowPadding)), int(std::ceil(m.height() + 20 + 2 * rowPadding)));
}

QSize PillPicker::minimumSizeHint() const
{
    return sizeHint();
}

QRectF PillPicker::pillRect(WallpaperType type) const
{
    // Pills divide the actual width, not the hinted one: at a width of 338 each is 110 wide and
    // the second starts at 4 + 110 = 114.
    const qreal w = (width() - 2 * rowPadding) / 3.0;
    return QRectF(rowPadding + position(type) * w, rowPadding, w, height() - 2 * rowPadding);
}

QRectF PillPicker::highlightRect() const
{
    const qreal w = (width() - 2 * rowPadding) / 3.0;
    // Fractions fall between pills: with pills 110 wide, a value of 0.5 puts the left edge at 4 +
    // 55 = 59.
    return QRectF(rowPadding + m_highlightLeft.value(nowMs()) * w, rowPadding, w, height() - 2 * rowPadding);
}

// The selection changes at once, so label colours and weights switch while the highlight is still
// on its way. A slide begun during another continues from where the highlight stands.
void PillPicker::slideTo(WallpaperType type)
{
    m_selection = type;
    m_highlightLeft.animate(position(type), nowMs(), slideMs, slideCurve());
    if (!m_frames.isActive())
        m_frames.start();
    update();
}

void PillPicker::setSelection(WallpaperType type)
{
    if (type == m_selection)
        return;
    slideTo(type);
}

void PillPicker::select(WallpaperType type)
{
    const WallpaperType old = m_selection;
    if (old == type)
        return;
    slideTo(type);
    // The handler runs last, so it already sees the new selection.
    if (m_onChange)
        m_onChange(old, type);
}

void PillPicker::mousePressEvent(QMouseEvent* event)
{
    m_pressed = -1;
    // A press in the row's padding hits no pill and leaves -1. Any button is recorded here; the
    // release decides whether it counts.
    for (WallpaperType t : order) {
        if (pillRect(t).contains(event->position()))
            m_pressed = position(t);
    }
    event->accept();
}

void PillPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    // Cleared before anything else, so each press can select at most once, even when the release
    // is rejected.
    m_pressed = -1;
    if (pressed < 0 || event->button() != Qt::LeftButton)
        return;
    const WallpaperType type = order[std::size_t(pressed)];
    // The release must land on the pill that was pressed; dragging off it cancels the click.
    if (pillRect(type).contains(event->position()))
        select(type);
    event->accept();
}

void PillPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one pixel outline lies fully inside the widget.
    const QRectF row = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(continuousRoundedRect(rect(), rowRadius), CoolDarkPalette::fieldBackground);
    p.setPen(QPen(CoolDarkPalette::border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(row, rowRadius));

    // The highlight, sliding between pills.
    const QRectF highlight = highlightRect();
    const QPainterPath shape = continuousRoundedRect(highlight, highlightRadius);
    ShadowPainter::paint(p, shape, CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.32), 12, QPointF(0, 4));
    p.fillPath(shape, CoolDarkPalette::accent);
    QLinearGradient rim(highlight.topLeft(), highlight.bottomLeft());
    rim.setColorAt(0, CoolDarkPalette::white15);
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(rim), 1));
    p.drawPath(continuousRoundedRect(highlight.adjusted(0.5, 0.5, -0.5, -0.5), highlightRadius));

    // Drawn after the highlight so that symbols and labels stay on top of it as it passes.
    for (WallpaperType t : order) {
        const bool selected = t == m_selection;
        const QRectF pill = pillRect(t);
        const QColor colour = selected ? CoolDarkPalette::textPrimary : CoolDarkPalette::textSecondary;
        const QFont font = Typography::font(TextStyle::body, selected ? QFont::DemiBold : QFont::Medium);
        const QFontMetricsF m(font);
        const QString text = label(t);
        const qreal contentWidth = 14 + 8 + m.horizontalAdvance(text);
        // Centres symbol and text as one block; the text starts 22 further on, after the 14 wide
        // symbol and the gap of 8.
        const qreal x = pill.center().x() - contentWidth / 2;
        symbolImage(symbol(t)).paint(p, QRectF(x, pill.center().y() - 7, 14, 14), colour);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(x + 22, pill.top(), m.horizontalAdvance(text) + 2, pill.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

} // namespace lunessa
