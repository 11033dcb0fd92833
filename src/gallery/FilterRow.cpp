/*
 * Paints one filter as a button row with an icon, a label and a count. Selection and count come in
 * through setState, hover is read from the HoverReader, and paintEvent derives colours and font
 * weights from them. The count is measured before the label is drawn, because the label gets only
 * the width left over.
 */
#include "gallery/FilterRow.h"

#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/HoverReader.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QPainter>

namespace lunessa {

namespace P = CoolDarkPalette;

namespace {

SystemSymbol symbolOf(GalleryFilter filter)
{
    switch (filter) {
    case GalleryFilter::all:
        return SystemSymbol::squareGrid2x2;
    case GalleryFilter::standard:
        return SystemSymbol::photoFill;
    case GalleryFilter::dynamic:
        return SystemSymbol::clock;
    case GalleryFilter::appearance:
        return SystemSymbol::circleLefthalfFilled;
    }
    // Reached only for a value outside the listed cases, which then gets the same symbol as the
    // all filter.
    return SystemSymbol::squareGrid2x2;
}

} // namespace

FilterRow::FilterRow(GalleryFilter filter, QWidget* parent)
    : QAbstractButton(parent)
    , m_filter(filter)
{
    setText(lunessa::label(filter));
    setAccessibleName(text());
    setCursor(Qt::ArrowCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which the hover background
    // depends on.
    setAttribute(Qt::WA_Hover);
    m_hover = new HoverReader(this);
}

bool FilterRow::isHovering() const
{
    return m_hover->isHovered();
}

void FilterRow::setState(bool isSelected, int count)
{
    // Setting the same state again costs no repaint.
    if (isSelected == m_isSelected && count == m_count)
        return;
    m_isSelected = isSelected;
    m_count = count;
    update();
}

QSize FilterRow::sizeHint() const
{
    // Measured in the heavier weight used for a selected row, so the hint doesn't change with
    // selection. The 14 is the icon's height, which makes the row at least 28 high.
    const QFontMetricsF metrics(Typography::font(TextStyle::body, QFont::DemiBold));
    return QSize(180, qCeil(7 + std::max(metrics.height(), 14.0) + 7));
}

void FilterRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Selection wins over hover, so a selected row looks the same under the pointer.
    if (m_isSelected)
        painter.fillPath(continuousRoundedRect(bounds, 6), P::accent);
    else if (isHovering())
        painter.fillPath(continuousRoundedRect(bounds, 6), P::surfaceAlt);

    const QColor foreground = m_isSelected ? P::textPrimary : P::textSecondary;
    // The 7 above and below matches the padding in sizeHint.
    const QRectF content = bounds.adjusted(10, 7, -10, -7);
    symbolImage(symbolOf(m_filter))
        .paint(painter, QRectF(content.left(), content.center().y() - 7, 14, 14), foreground);

    const QFont countFont = Typography::font(TextStyle::subheadline, QFont::Medium);
    const QString countText = lunessa::tr("%1").arg(m_count);
    // The width comes from the same font and digit spacing used to draw the count, so its right
    // edge stays on the content edge.
    const qreal countWidth = Typography::monospacedDigitsWidth(countFont, countText);
    painter.setFont(countFont);
    painter.setPen(m_isSelected ? P::withOpacity(P::textPrimary, 0.75) : P::textTertiary);
    Typography::drawMonospacedDigits(painter, QRectF(content.right() - countWidth, content.top(), countWidth,
                                                     content.height()),
                                     countText, Qt::AlignRight);

    const QFont labelFont = Typography::font(TextStyle::body, m_isSelected ? QFont::DemiBold : QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(foreground);
    // The 23 is the icon's 14 plus a gap of 9, and another 9 separates label and count. In a row
    // 180 wide with a count 20 wide, the label runs from 33 to 141 and the count starts at 150. A
    // longer label is elided to that width.
    const QRectF labelRect(content.left() + 14 + 9, content.top(), content.width() - 23 - countWidth - 9,
                           content.height());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(labelFont).elidedText(text(), Qt::ElideRight, labelRect.width()));
}

} // namespace lunessa
