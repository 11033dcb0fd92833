/*
 * Implements a set of small hand-painted controls: labelled fields, dividers, a drop-down, a
 * slider, a check box and an image row. They share one pattern: setters store state and request a
 * repaint, and paintEvent draws from that state with the palette and fonts of the theme. In the
 * drop-down and the slider, setting a value from code emits no signal, while user input stores the
 * new value first and then emits, so a slot that reads the control back sees the new value. The
 * drop-down builds its list afresh on each opening and lets it delete itself on closing.
 */
#include "editor/InspectorControls.h"

#include "platform/Translations.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/HoverReader.h"
#include "ui/IconImage.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lunessa {

namespace {

void setTextColour(QWidget* w, const QColor& colour)
{
    // Works on a copy of the widget's palette, so the other colour roles stay as they were.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// A check mark drawn as two strokes (the symbol of the platform's check box).
void paintCheckmark(QPainter& p, const QRectF& box, const QColor& colour, qreal width)
{
    // The points are fractions of the box, so the mark scales with it. In a 17 x 17 box the
    // strokes run from (3.74, 8.84) down to (7.14, 12.24) and up to (13.26, 5.1), measured from
    // its corner.
    QPainterPath mark;
    mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    // The pen and brush stay changed on return, so callers must set their own before drawing on.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
}

// One option of a NativeSelect's list.
class NativeSelectRow : public QAbstractButton {
public:
    NativeSelectRow(const QString& label, bool isSelected, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(isSelected)
    {
        // The label lives in the button's text, which both sizeHint and paintEvent read. The
        // selected mark is fixed for the row's lifetime, which suffices because toggleOpen creates
        // new rows for each opening.
        setText(label);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFont(Typography::font(TextStyle::body));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        // The width is 12 of margin on each side, the text, a gap of 8 and 14 for the check mark.
        // Rounding up avoids cutting a fractional text width: 50.2 gives 96.2, hence 97.
        return QSize(int(std::ceil(24 + m.horizontalAdvance(text()) + 8 + 14)), int(std::ceil(m.height() + 14)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), CoolDarkPalette::surfaceAlt);
        p.setPen(CoolDarkPalette::textPrimary);
        p.setFont(font());
        p.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (m_selected)
            paintCheckmark(p, QRectF(width() - 12 - 12, (height() - 12) / 2.0, 12, 12), CoolDarkPalette::accent, 1.8);
    }
    // paintEvent asks underMouse() for the highlight, so entering and leaving must each trigger a
    // repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool m_selected;
};

} // namespace

// ---- InspectorField / InspectorDivider ----

InspectorField::InspectorField(const QString& label, QWidget* control, QWidget* hint, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_hint(hint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 28);
    column->setSpacing(10);
    auto* title = new QLabel(label, this);
    title->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    setTextColour(title, CoolDarkPalette::textSecondary);
    column->addWidget(title);
    // The field takes over the control as its child. The control must not be null, whereas the
    // hint may be.
    control->setParent(this);
    column->addWidget(control);
    if (hint) {
        hint->setParent(this);
        // The negative spacer takes 2 off the column's gap of 10, which puts the hint closer to
        // its control than the control is to the label.
        column->addSpacing(-2);
        column->addWidget(hint);
    }
}

InspectorDivider::InspectorDivider(QWidget* parent)
    : QWidget(parent)
{
    // The space below the line is part of the widget's own height, so paintEvent fills only the
    // top row and leaves the rest blank.
    setFixedHeight(1 + 22);
}

void InspectorDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(QRect(0, 0, width(), 1), CoolDarkPalette::border);
}

QLabel* inspectorHint(const QString& text, QWidget* parent)
{
    // Without a parent the caller owns the label until something adopts it, as InspectorField does
    // with its hint.
    auto* hint = new QLabel(text, parent);
    hint->setWordWrap(true);
    hint->setFont(Typography::font(TextStyle::callout));
    setTextColour(hint, CoolDarkPalette::textTertiary);
    return hint;
}

// ---- NativeSelect ----

NativeSelect::NativeSelect(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Typography::font(TextStyle::body));
}

void NativeSelect::setOptions(const Options& options)
{
    // A list that is already open keeps the rows it was built with; the new options appear at the
    // next opening.
    m_options = options;
    update();
}

void NativeSelect::setSelection(const QVariant& value)
{
    // Emits nothing, so code can bring the field in line with its data without setting off the
    // chosen() handlers. The value need not be among the options; the field then shows an empty
    // title.
    m_selection = value;
    update();
}

QString NativeSelect::currentTitle() const
{
    for (const auto& option : m_options) {
        if (option.first == m_selection)
            return option.second;
    }
    return QString();
}

QSize NativeSelect::sizeHint() const
{
    return QSize(200, 34);
}

void NativeSelect::toggleOpen()
{
    // A closed popup is hidden at once but deleted later, which is why isOpen() checks visibility
    // as well as the pointer. Once it is deleted, the QPointer turns null by itself.
    if (isOpen()) {
        m_popup->close();
        return;
    }
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAutoFillBackground(true);
    QPalette pal = popup->palette();
    pal.setColor(QPalette::Window, CoolDarkPalette::surface);
    popup->setPalette(pal);
    auto* list = new QVBoxLayout(popup);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    for (const auto& option : m_options) {
        auto* row = new NativeSelectRow(option.second, option.first == m_selection, popup);
        // The lambda holds its own copy, because m_options may be replaced while the list is open.
        const QVariant value = option.first;
        connect(row, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        list->addWidget(row);
    }
    // The list is at least 220 wide and never narrower than the field: a field of 180 gives 220,
    // one of 300 gives 300. Longer labels can still widen it in adjustSize().
    popup->setMinimumWidth(std::max(220, width()));
    popup->adjustSize();
    // The popup is a window of its own, so its place, 4 below the field, must be given in global
    // coordinates.
    popup->move(mapToGlobal(QPoint(0, height() + 4)));
    m_popup = popup;
    popup->show();
}

void NativeSelect::choose(const QVariant& value)
{
    // Stored before the signal goes out, so that a slot calling selection() gets the new value.
    // Closing only schedules the popup's deletion, so a value held by a clicked row's lambda is
    // still valid when it is emitted.
    m_selection = value;
    if (m_popup)
        m_popup->close();
    update();
    Q_EMIT chosen(value);
}

void NativeSelect::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        toggleOpen();
}

void NativeSelect::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
    p.fillPath(shape, CoolDarkPalette::fieldBackground);
    p.setPen(QPen(CoolDarkPalette::border, 1));
    p.drawPath(shape);
    const QRectF caret(width() - 11 - 12, (height() - 12) / 2.0, 12, 12);
    iconImage(AppIcon::caretDown).paint(p, caret, CoolDarkPalette::textTertiary);
    p.setPen(CoolDarkPalette::textPrimary);
    p.setFont(font());
    // The text ends 6 before the caret. At a width of 200 the caret starts at 177, and the text
    // runs from 11 to 171, elided at 160.
    const QRectF textRect(11, 0, caret.left() - 6 - 11, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font()).elidedText(currentTitle(), Qt::ElideRight, textRect.width()));
}

// ---- NativeRange ----

NativeRange::NativeRange(double lower, double upper, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
{
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NativeRange::setValue(double value)
{
    // An unchanged value costs no repaint. Values outside the range are stored as given and merely
    // drawn at the nearer end. No signal is emitted here, so valueEdited comes only from the mouse
    // handlers.
    if (m_value == value)
        return;
    m_value = value;
    update();
}

double NativeRange::fraction(double value, double lower, double upper)
{
    // In a range of 2 to 10 the value 4 gives 2 / 8 = 0.25, and 1 gives -0.125, which is raised to
    // 0. With equal bounds and a value on them, 0 / 0 is NaN; it fails the comparison below and
    // ends up as 1.
    const double f = (value - lower) / (upper - lower);
    if (f < 1)
        return std::max(f, 0.0);
    return 1; // at or above the range, and NaN
}

double NativeRange::valueAt(double x, double width, double lower, double upper)
{
    // The inverse of fraction(): with a width of 102 and a range of 2 to 10, x = 25.5 gives 0.25
    // and so 0.25 x 8 + 2 = 4. The width must be above zero, which trackWidth() ensures by
    // returning at least 1.
    double t = x / width;
    if (t < 1)
        t = std::max(t, 0.0);
    else
        t = 1;
    return (upper - lower) * t + lower;
}

void NativeRange::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is inset by half the thumb, so the thumb at either end stays
    // inside the widget while its centre sits on the track's end.
    const qreal w = trackWidth();
    // A widget 120 wide has a track of 102, so a fraction of 0.25 fills 25.5 and centres the thumb
    // at 9 + 25.5 = 34.5.
    const qreal fill = fraction(m_value, m_lower, m_upper) * w;
    const qreal mid = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(kInset, mid - 2, w, 4), 2, 2);
    p.fillPath(track, CoolDarkPalette::surface);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(kInset, mid - 2, fill, 4), 2, 2);
    p.fillPath(filled, CoolDarkPalette::textSecondary);
    const QRectF thumb(kInset + fill - 9, mid - 9, 18, 18);
    QPainterPath circle;
    circle.addEllipse(thumb);
    // The shadow is painted before the disc so that it shows only around the edge.
    ShadowPainter::paint(p, circle, CoolDarkPalette::black40, 1.5, QPointF(0, 1));
    p.fillPath(circle, CoolDarkPalette::white);
    p.setPen(QPen(CoolDarkPalette::black8, 0.5));
    p.drawPath(circle);
}

void NativeRange::mousePressEvent(QMouseEvent* event)
{
    // The press itself sets the value; there are no page steps.
    const double v = valueAt(event->position().x() - kInset, trackWidth(), m_lower, m_upper);
    // setValue() is silent, so the signal is sent separately, even when the press lands on the
    // current value.
    setValue(v);
    Q_EMIT valueEdited(v);
}

void NativeRange::mouseMoveEvent(QMouseEvent* event)
{
    // Moves can also arrive with another button held, and those must not change the value. During
    // a drag they continue beyond the widget's edges, where valueAt() clamps them to the ends of
    // the range.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double v = valueAt(event->position().x() - kInset, trackWidth(), m_lower, m_upper);
    setValue(v);
    Q_EMIT valueEdited(v);
}

// ---- NativeCheckbox ----

NativeCheckbox::NativeCheckbox(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    // With this the base class flips the state on a click and emits toggled(), so no mouse
    // handling is needed here.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(Typography::font(TextStyle::body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NativeCheckbox::sizeHint() const
{
    // The 28 covers the 18-wide box and a gap of 10, and must match the text offset in paintEvent.
    return QSize(int(std::ceil(28 + QFontMetricsF(font()).horizontalAdvance(text()))), 20);
}

void NativeCheckbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The box is 17 wide and offset by a half, so with its 1-wide outline it covers 18 x 18 on
    // whole pixels. At a height of 20 it runs from 1.5 to 18.5.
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

// ---- ImageRow ----

ImageRow::ImageRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hover = new HoverReader(this);
}

void ImageRow::setThumb(const std::optional<QImage>& thumb)
{
    m_thumb = thumb;
    // The old small picture is dropped before the check, otherwise it would stay visible after the
    // image is taken away.
    m_thumbSmall = QImage();
    if (thumb && !thumb->isNull()) {
        // Fill-cropped into 56 x 36 at twice the resolution, made once.
        m_thumbSmall = thumb->scaled(QSize(112, 72), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    update();
}

void ImageRow::setTexts(const QString& title, const QString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    update();
}

void ImageRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ImageRow::setDeletable(bool deletable)
{
    // Consulted only when a context menu is requested, so nothing has to be redrawn.
    m_deletable = deletable;
}

QString ImageRow::shownTitle() const
{
    return m_title.isEmpty() ? lunessa::tr("Untitled") : m_title;
}

void ImageRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isDown())
        p.setOpacity(0.75);
    const bool hovering = m_hover->isHovered();
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
    // Selection takes precedence over hover: a selected row keeps the accent colour and hovering
    // only deepens it.
    if (m_selected)
        p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::accent, hovering ? 0.3 : 0.22));
    else if (hovering)
        p.fillPath(shape, CoolDarkPalette::white5);
    if (m_selected || hovering) {
        p.setPen(QPen(m_selected ? CoolDarkPalette::accent : CoolDarkPalette::border, 1));
        p.drawPath(shape);
    }

    const QRectF thumbRect(8, (height() - 36) / 2.0, 56, 36);
    const QPainterPath thumbShape = continuousRoundedRect(thumbRect, 5);
    if (!m_thumbSmall.isNull()) {
        p.save();
        p.setClipPath(thumbShape);
        const QSizeF s = m_thumbSmall.size();
        // Centres the crop. A 600 x 200 image is scaled to 216 x 72, so x starts at (216 - 112) /
        // 2 = 52 and equal strips are lost left and right.
        const QRectF source((s.width() - 112) / 2, (s.height() - 72) / 2, 112, 72);
        p.drawImage(thumbRect, m_thumbSmall, source);
        p.restore();
    } else {
        p.fillPath(thumbShape, CoolDarkPalette::fieldBackground);
        QPen dashed(CoolDarkPalette::border, 1);
        // Dash lengths count in pen widths, here 3 drawn and 2 skipped.
        dashed.setDashPattern({3, 2});
        p.setPen(dashed);
        p.drawPath(continuousRoundedRect(thumbRect.adjusted(0.5, 0.5, -0.5, -0.5), 5));
        iconImage(AppIcon::plus).paint(p, QRectF(thumbRect.center() - QPointF(6, 6), QSizeF(12, 12)),
                                       CoolDarkPalette::textTertiary);
    }

    const qreal textLeft = thumbRect.right() + 12;
    // Can fall below zero in a very narrow row, as the 76 to the left and the 8 to the right are
    // fixed.
    const qreal textWidth = width() - textLeft - 8;
    const QFont titleFont = Typography::font(TextStyle::body, QFont::Medium);
    const QFont subtitleFont = Typography::font(TextStyle::subheadline);
    const QFontMetricsF tm(titleFont), sm(subtitleFont);
    const qreal total = tm.height() + 2 + sm.height();
    const qreal top = (height() - total) / 2;
    p.setFont(titleFont);
    p.setPen(CoolDarkPalette::textPrimary);
    p.drawText(QRectF(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(shownTitle(), Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(CoolDarkPalette::textTertiary);
    p.drawText(QRectF(textLeft, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

void ImageRow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_deletable)
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(lunessa::tr("Remove"));
    // exec() blocks until the menu closes and returns null when it is dismissed, so only a real
    // choice emits the signal.
    if (menu.exec(event->globalPos()) == remove)
        Q_EMIT removeRequested();
}

} // namespace lunessa
