/*
 * Implements a drop-down field as two parts: the closed field, which paints the title of the
 * current selection, and a popup built afresh from the options at each opening. A left press
 * toggles the popup; a click on one of its rows runs choose(), which stores the value, closes the
 * popup and emits chosen(). Setting the selection from outside only repaints, so it never echoes
 * back as a choice.
 */
#include "editor/NativeSelect.h"

#include "editor/NativeCheckbox.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"
#include "ui/IconImage.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace lunessa {

namespace {

// One option of a NativeSelect's list.
class NativeSelectRow : public QAbstractButton {
public:
    NativeSelectRow(const QString& label, bool isSelected, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(isSelected)
    {
        setText(label);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFont(Typography::font(TextStyle::body));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        // The width is 12 of padding on each side, the text, a gap of 8 and 14 for the check mark:
        // a text 50 wide asks for 96.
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
    // The hover fill depends on underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool m_selected;
};

} // namespace

NativeSelect::NativeSelect(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Typography::font(TextStyle::body));
}

void NativeSelect::setOptions(const Options& options)
{
    m_options = options;
    update();
}

void NativeSelect::setSelection(const QVariant& value)
{
    m_selection = value;
    update();
}

QString NativeSelect::currentTitle() const
{
    // Values are compared in list order, so with duplicates the first title wins. No match gives
    // an empty title, and the field then shows only its caret.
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
    if (isOpen()) {
        m_popup->close();
        return;
    }
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    // Closing deletes the popup, and the QPointer in m_popup then turns null by itself, so
    // isOpen() stays correct however the popup was closed.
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
        // The row's handler keeps its own copy of the value, which stays valid if setOptions()
        // replaces the list while the popup is open.
        const QVariant value = option.first;
        connect(row, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        list->addWidget(row);
    }
    popup->setMinimumWidth(std::max(220, width()));
    // The size must be settled before placing, because the position above the field is worked out
    // from the popup's height.
    popup->adjustSize();
    // Below the field, or above it when the screen has no room below.
    QPoint at = mapToGlobal(QPoint(0, height() + 4));
    if (const QScreen* screen = this->screen()) {
        // Placed above, the popup's lower edge ends 4 units over the field's top, the same gap as
        // below it.
        if (at.y() + popup->height() > screen->availableGeometry().bottom())
            at = mapToGlobal(QPoint(0, -popup->height() - 4));
    }
    popup->move(at);
    m_popup = popup;
    popup->show();
}

void NativeSelect::choose(const QVariant& value)
{
    // Stored before the signal goes out, so a slot that reads selection() or currentTitle()
    // already gets the new choice.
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
    // The text ends 6 units before the caret: in a field 200 wide the caret starts at 177 and the
    // text runs from 11 to 171. A longer title is cut with an ellipsis at that width.
    const QRectF textRect(11, 0, caret.left() - 6 - 11, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font()).elidedText(currentTitle(), Qt::ElideRight, textRect.width()));
}

} // namespace lunessa
