/*
 * Paints one display's test pattern and fills its information panel, both straight from the test
 * controller. The view keeps no copy of the display's state: painting and panel refreshes look it
 * up by id in the test's screen list, and the test's signals say when to do so. Frames lie in a
 * global space whose y grows upwards, so QRectF's bottom() is the upper edge on the glass, and
 * drawing turns a global y into a local one by subtracting it from bottom(). The buttons and the
 * fallback keys only call finish() on the test, which then closes the windows.
 */
#include "settings/ArrangementPatternView.h"

#include "displays/ArrangementGeometry.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

namespace P = CoolDarkPalette;

// These sizes live in two spaces. The grid spacing and the bar thickness are in points of the
// display's frame and scale with the pattern; the border and panel values are in the widget's own
// coordinates and keep their size whatever the scale.
constexpr qreal kGridSpacing = 100;
constexpr qreal kBarThickness = 8;
constexpr qreal kBorderWidth = 6;
constexpr int kPanelTop = 120;
constexpr int kPanelMaxWidth = 560;
constexpr int kPanelPadding = 24;
constexpr qreal kPanelRadius = 14;

// The panel's card: a dark, slightly see-through fill with rounded corners.
class InfoPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing else fills this widget's background, so the pattern painted by the parent shows
        // through the card: an alpha of 217 out of 255 covers it to about 85 percent.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), kPanelRadius), QColor(40, 40, 46, 217));
    }
};

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, bool wraps)
{
    // The label is made without a parent and gets one when its layout is attached to the panel.
    // Plain text is forced because a display's name comes from outside: with Qt's automatic
    // detection, a name that looks like markup would be rendered as rich text.
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void setLabelColour(QLabel* label, const QColor& colour)
{
    // Changes only the text colour and keeps the rest of the label's palette, so it can run again
    // on each panel refresh.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

ArrangementPatternView::ArrangementPatternView(ArrangementTest& test, DisplayID displayID, QWidget* parent)
    : QWidget(parent), m_test(test), m_displayID(displayID)
{
    // The view itself must be able to hold the keyboard focus, since the test focuses the window
    // of the selected display when it starts.
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new InfoPanel(this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_name = makeLabel(QString(), Typography::font(TextStyle::title2, QFont::DemiBold), P::textPrimary, false);
    m_status = makeLabel(QString(), Typography::font(TextStyle::callout, QFont::Medium), P::textSecondary, false);
    header->addWidget(m_name, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_status, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const QFont body = Typography::font(TextStyle::body);
    m_size = makeLabel(QString(), body, P::textSecondary, true);
    column->addWidget(m_size);
    column->addWidget(makeLabel(lunessa::tr("Point at a spot near the edge between two displays. The blue lines show where "
                                   "the pointer continues on the other display."),
                                body, P::textPrimary, true));
    column->addWidget(makeLabel(lunessa::tr("Move the selected display with the arrow keys until the lines meet across the "
                                   "gap. Shift moves 10 points at a time. Tab or a click selects another display."),
                                body, P::textPrimary, true));
    column->addWidget(makeLabel(lunessa::tr("Green bars mark where the pointer can cross. Where two edges line up, the system "
                                   "may hold the display in place, so the first step away can move up to 5 points."),
                                body, P::textSecondary, true));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new CoolDarkButton(lunessa::tr("Cancel"), CoolDarkButtonStyle{});
    m_keep = new CoolDarkButton(lunessa::tr("Keep Arrangement"), CoolDarkButtonStyle{.isPrimary = true});
    // The keyboard stays with the window, whose keys run the test.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_keep->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_keep);
    column->addLayout(buttons);

    // finish() closes this very window while the click is still being delivered. That works
    // because the test hides its windows and defers their deletion until control is back in the
    // event loop.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_test.finish(false); });
    connect(m_keep, &QPushButton::clicked, this, [this] { m_test.finish(true); });

    // The signal arrives before the test closes the window of a display that has gone, so both
    // slots must cope with screen() finding nothing.
    connect(&m_test, &ArrangementTest::screensChanged, this, [this] {
        refreshPanel();
        update();
    });
    connect(&m_test, &ArrangementTest::selectedIDChanged, this, [this] {
        refreshPanel();
        update();
    });
    // Pointer moves are frequent and change no text, so they only ask for a repaint. The overload
    // is picked by hand because QWidget::update has several; the signal's position is dropped and
    // read again while painting.
    connect(&m_test, &ArrangementTest::pointerChanged, this, qOverload<>(&QWidget::update));
    // Fills the panel at once: the test stores its screen list before it makes new windows, so no
    // signal would follow for the entry that is already there.
    refreshPanel();
}

std::optional<ArrangementTest::Screen> ArrangementPatternView::screen() const
{
    // Returns a copy, which stays valid if the test replaces its list afterwards.
    for (const ArrangementTest::Screen& s : m_test.screens())
        if (s.id == m_displayID)
            return s;
    return std::nullopt;
}

QString ArrangementPatternView::statusText(const ArrangementTest::Screen& screen, std::optional<DisplayID> selectedID)
{
    // The main display is checked first because it is not offered for selection. An empty
    // selectedID equals no id, so with nothing selected the other displays ask for a click.
    if (screen.isMain)
        return lunessa::tr("Main display");
    if (selectedID == screen.id)
        return lunessa::tr("Selected");
    return lunessa::tr("Click to select");
}

QString ArrangementPatternView::sizeText(const ArrangementTest::Screen& screen)
{
    // Whole points, the fraction dropped.
    const auto width = static_cast<long long>(std::trunc(screen.frame.width()));
    // Truncated, not rounded: a frame of 1536.8 by 864.5 gives "1536 × 864 points".
    const auto height = static_cast<long long>(std::trunc(screen.frame.height()));
    return lunessa::tr("%1 × %2 points").arg(width).arg(height);
}

void ArrangementPatternView::drawPattern(QPainter& painter, const ArrangementTest::Screen& screen, QSizeF size,
                                         const QList<ArrangementTest::Screen>& screens, QPointF pointer)
{
    const QRectF& f = screen.frame;
    const qreal w = size.width();
    const qreal h = size.height();
    painter.save();

    // The grid belongs to one global lattice, so the lines of neighbouring
    // displays continue each other. Each line takes the one-point cell that
    // starts at its lattice coordinate (towards larger x, towards larger y):
    // a line can lie along the left and bottom edges, never along the right
    // and top ones. The cells are one area, so crossings are not painted twice.
    QPainterPath grid;
    grid.setFillRule(Qt::WindingFill);
    // Starts at the first multiple of 100 at or after the left edge. For a frame from x 1920 to
    // 3200 that is 2000, drawn at local x 80; a neighbour ending at 1920 has its last line at
    // 1900, 20 points before its edge, so the spacing across the border is still 100. The winding
    // rule set above matters here: with the default odd-even rule the crossings would be left as
    // holes.
    for (qreal x = std::ceil(f.left() / kGridSpacing) * kGridSpacing; x < f.right(); x += kGridSpacing)
        grid.addRect(QRectF(x - f.left(), 0, 1, h));
    for (qreal y = std::ceil(f.top() / kGridSpacing) * kGridSpacing; y < f.bottom(); y += kGridSpacing)
        grid.addRect(QRectF(0, f.bottom() - y - 1, w, 1));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(grid, P::white8);

    // Where the display touches a neighbour, the pointer can cross.
    QList<QRectF> others;
    for (const ArrangementTest::Screen& other : screens)
        if (other.id != screen.id)
            others.append(other.frame);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const ArrangementGeometry::SharedEdge& edge : ArrangementGeometry::sharedEdges(f, others)) {
        // For the left and right sides, lower and upper are global y values, so the bar starts at
        // the upper one. With a frame from y 0 to 1080 and an edge from 200 to 900, the bar starts
        // at local y 180 and is 700 long. For the top and bottom sides they are x values and need
        // no flip.
        const qreal len = edge.upper - edge.lower;
        QRectF bar;
        switch (edge.side) {
        case ArrangementGeometry::Side::Left:
            bar = QRectF(0, f.bottom() - edge.upper, kBarThickness, len);
            break;
        case ArrangementGeometry::Side::Right:
            bar = QRectF(w - kBarThickness, f.bottom() - edge.upper, kBarThickness, len);
            break;
        case ArrangementGeometry::Side::Top:
            bar = QRectF(edge.lower - f.left(), 0, len, kBarThickness);
            break;
        case ArrangementGeometry::Side::Bottom:
            bar = QRectF(edge.lower - f.left(), h - kBarThickness, len, kBarThickness);
            break;
        }
        painter.fillRect(bar, P::success);
    }

    // Lines through the pointer on every display whose span covers it, edges
    // included, so the user sees whether they meet across a gap.
    QPainterPath lines;
    // Both ends count, unlike in the test's click handling, so a pointer exactly on a common
    // border draws its line on both displays. The two checks are independent: a display beside the
    // pointer can show the horizontal line alone.
    if (f.top() <= pointer.y() && pointer.y() <= f.bottom()) {
        lines.moveTo(0, f.bottom() - pointer.y());
        lines.lineTo(w, f.bottom() - pointer.y());
    }
    if (f.left() <= pointer.x() && pointer.x() <= f.right()) {
        lines.moveTo(pointer.x() - f.left(), 0);
        lines.lineTo(pointer.x() - f.left(), h);
    }
    painter.setPen(QPen(P::cyan, 2));
    painter.drawPath(lines);

    painter.restore();
}

void ArrangementPatternView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::optional<ArrangementTest::Screen> found = screen();
    if (!found) {
        // Each path through this method must fill the whole widget, because the test marks its
        // windows as opaque when painting and Qt then clears nothing beforehand.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.fillRect(rect(), P::canvasBackground);

    const QSizeF frameSize = found->frame.size();
    // Only the pattern is scaled: a frame of 3840 by 2160 in a widget of 1920 by 1080 gives a
    // factor of 0.5. An empty frame would mean dividing by zero, so the pattern is then drawn
    // unscaled at the widget's size.
    painter.save();
    if (!frameSize.isEmpty())
        painter.scale(width() / frameSize.width(), height() / frameSize.height());
    drawPattern(painter, *found, frameSize.isEmpty() ? QSizeF(size()) : frameSize, m_test.screens(), m_test.pointer());
    painter.restore();

    if (m_test.selectedID() == found->id) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(P::warning, kBorderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path. Moving the rectangle in by half the width, 3 of 6, keeps
        // the outer half of the border from being cut off at the widget's edge.
        const qreal inset = kBorderWidth / 2;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

void ArrangementPatternView::refreshPanel()
{
    const std::optional<ArrangementTest::Screen> found = screen();
    // With the display gone the panel is hidden and its old texts stay in place unseen.
    m_panel->setVisible(found.has_value());
    if (!found)
        return;
    m_name->setText(found->name);
    m_status->setText(statusText(*found, m_test.selectedID()));
    // Follows the same order as statusText(), so the warning colour goes with "Selected" and not
    // with "Main display".
    setLabelColour(m_status, !found->isMain && m_test.selectedID() == found->id ? P::warning : P::textSecondary);
    m_size->setText(sizeText(*found));
    // New texts can wrap differently and change the height the panel needs, so it is placed again
    // after they are set.
    placePanel();
    // Lay the new texts out now, not at the next turn of the event loop.
    m_panel->layout()->activate();
}

void ArrangementPatternView::placePanel()
{
    // Centres the panel and narrows it when the window is under 560 wide: a width of 1920 puts it
    // at x 680, a width of 400 gives x 0 and the full 400. The wrapping labels make the height
    // depend on the width, so the width is settled first; the size hint stands in when the layout
    // reports no such height.
    const int panelWidth = std::min(kPanelMaxWidth, width());
    const int panelHeight = m_panel->heightForWidth(panelWidth);
    m_panel->setGeometry((width() - panelWidth) / 2, kPanelTop, panelWidth,
                         panelHeight > 0 ? panelHeight : m_panel->sizeHint().height());
}

void ArrangementPatternView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel is not in a layout of this view, so it has to be centred by hand after each change
    // of size.
    placePanel();
}

void ArrangementPatternView::keyPressEvent(QKeyEvent* event)
{
    // The test's own key handling takes these first; this is the window's
    // default and cancel action for when it does not.
    switch (event->key()) {
    // finish() returns at once when no test is running, so a key that arrives after the end of a
    // run has no effect.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_test.finish(true);
        return;
    case Qt::Key_Escape:
        m_test.finish(false);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace lunessa
