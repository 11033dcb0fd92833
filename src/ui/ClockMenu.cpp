/*
 * Shows a list of integers as a combo box with its own closed look. setItems() stores each number
 * as item data beside its title; a choice by the user reads the number back and passes it to the
 * callback. paintEvent() draws the title, arrows and focus ring, while the graphics effect adds
 * the fill behind and the outline above. sizeHint() and paintEvent() share the same spacing
 * constants and must change together.
 */
#include "ui/ClockMenu.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/DecorationEffect.h"
#include "ui/Typography.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

namespace lunessa {

namespace {
constexpr qreal kRadius = 7;
constexpr qreal kArrowWidth = 7;
constexpr qreal kArrowGap = 6;
// The native menu adds a little room beside its own content.
constexpr qreal kExtraWidth = 4;
} // namespace

ClockMenu::ClockMenu(QWidget* parent)
    : QComboBox(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    view()->setFont(Typography::font(TextStyle::body));

    // The activated signal comes only from the user's choice, also when the current item is picked
    // again, so a selection made in code never reaches the callback.
    connect(this, &QComboBox::activated, this, [this](int index) {
        bool ok = false;
        const int value = itemData(index).toInt(&ok);
        // Items without integer data are skipped, and the callback may be unset.
        if (ok && m_onSelect)
            m_onSelect(value);
    });

    m_decoration = new DecorationEffect(this);
    // Widens the effect by 1 on each side, which leaves room for the outline, whose pen is centred
    // on the edge.
    m_decoration->setOutset(QMarginsF(1, 1, 1, 1));
    m_decoration->setBehind([](QPainter& p, const QRectF& r) {
        p.fillPath(continuousRoundedRect(r, kRadius), CoolDarkPalette::fieldBackground);
    });
    m_decoration->setAbove([](QPainter& p, const QRectF& r) {
        p.setPen(QPen(CoolDarkPalette::border, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(r, kRadius));
    });
    setGraphicsEffect(m_decoration);
}

void ClockMenu::setItems(const QList<int>& values, int selected, const std::function<QString(int)>& title)
{
    QStringList newTitles;
    newTitles.reserve(values.size());
    for (const int v : values)
        newTitles.append(title(v));

    // Clearing, refilling and reselecting would otherwise emit index changes that nobody chose.
    const QSignalBlocker blocker(this);
    // Titles alone decide whether to rebuild, so unchanged titles keep the stored values too.
    // Callers have to give a changed value a changed title.
    if (newTitles != titles()) {
        clear();
        for (qsizetype i = 0; i < values.size(); ++i) {
            addItem(newTitles[i], values[i]);
            setItemData(int(i), CoolDarkPalette::textPrimary, Qt::ForegroundRole);
            // The open menu lists its items in the standard menu font.
            setItemData(int(i), Typography::font(TextStyle::body), Qt::FontRole);
        }
        ++m_rebuilds;
        updateGeometry();
    }
    // QComboBox makes the first item current when an empty box is filled, so after a rebuild an
    // unlisted value leaves the first item selected; without a rebuild the earlier choice stays.
    const qsizetype index = values.indexOf(selected);
    if (index >= 0 && currentIndex() != index)
        setCurrentIndex(int(index));
    update();
}

void ClockMenu::setMonospacedDigits(bool on)
{
    m_monospacedDigits = on;
    // The digit style changes the title widths, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QList<int> ClockMenu::values() const
{
    QList<int> result;
    for (int i = 0; i < count(); ++i)
        result.append(itemData(i).toInt());
    return result;
}

QStringList ClockMenu::titles() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i)
        result.append(itemText(i));
    return result;
}

int ClockMenu::selectedValue() const
{
    // The flag and the index tell a stored 0 apart from no selection, since toInt() returns 0 on
    // failure.
    bool ok = false;
    const int value = currentData().toInt(&ok);
    return currentIndex() >= 0 && ok ? value : -1;
}

qreal ClockMenu::titleWidth(const QString& title) const
{
    return m_monospacedDigits ? Typography::monospacedDigitsWidth(font(), title) : QFontMetricsF(font()).horizontalAdvance(title);
}

// Measures the widest of all titles, not the current one, so the box keeps its width as the
// selection changes. With a widest title of 20 the width is 11 + 20 + 6 + 7 + 4 + 11 = 59.
QSize ClockMenu::sizeHint() const
{
    qreal widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, titleWidth(itemText(i)));
    const qreal width = padding + widest + kArrowGap + kArrowWidth + kExtraWidth + padding;
    return QSize(int(std::ceil(width)), fixedHeight);
}

QSize ClockMenu::minimumSizeHint() const
{
    return sizeHint();
}

void ClockMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(CoolDarkPalette::textPrimary);
    // For that width of 59 the text gets 24: the title's 20 and the extra 4. It ends at 35, and
    // the arrows start 6 further on, at 41.
    const QRectF textRect(padding, 0, width() - 2 * padding - kArrowGap - kArrowWidth, height());
    const QString title = currentText();
    if (m_monospacedDigits)
        Typography::drawMonospacedDigits(p, textRect, title, Qt::AlignLeft);
    else
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    // Small up and down arrows, as on a popup button.
    const qreal ax = width() - padding - kArrowWidth;
    const qreal cy = height() / 2.0;
    QPen pen(CoolDarkPalette::textSecondary, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal half = kArrowWidth / 2;
    // Both arrows mirror around the middle: at height 36 the upper one rises from 16 to 12.5 and
    // the lower one drops from 20 to 23.5.
    p.drawPolyline(QPolygonF({QPointF(ax, cy - 2), QPointF(ax + half, cy - 5.5), QPointF(ax + kArrowWidth, cy - 2)}));
    p.drawPolyline(QPolygonF({QPointF(ax, cy + 2), QPointF(ax + half, cy + 5.5), QPointF(ax + kArrowWidth, cy + 2)}));

    if (hasFocus()) {
        QPen focus(CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.6), 1.0);
        p.setPen(focus);
        // The brush is still empty from the arrows, so this draws only a ring, inset to sit inside
        // the outline.
        p.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1));
    }
}

} // namespace lunessa
