/*
 * Works out grid geometry afresh from a width and the item count on each query, with no frames
 * stored. columnsAt settles column count, column width and row height, and the frame, range and
 * height queries build on it. New items, a changed count and a resize all end in relayout, which
 * places the held items, updates the minimum height and then emits laidOut.
 */
#include "gallery/AdaptiveGrid.h"

#include <QMouseEvent>

#include <algorithm>

namespace lunessa {

namespace {
constexpr int kTop = 18;
constexpr int kSide = 20;
constexpr int kBottom = 28;
} // namespace

AdaptiveGrid::AdaptiveGrid(ItemHeight itemHeight, QWidget* parent)
    : QWidget(parent)
    , m_itemHeight(std::move(itemHeight))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::setItems(const QList<QWidget*>& items)
{
    // Qt hides a widget when its parent changes, so each item is shown again afterwards.
    for (QWidget* item : items) {
        if (item->parentWidget() != this)
            item->setParent(this);
        item->show();
    }
    m_items = items;
    m_count = int(items.size());
    relayout();
}

void AdaptiveGrid::setCount(int count)
{
    // An unchanged count returns early, so laidOut is not emitted for it.
    if (m_count == count)
        return;
    m_count = count;
    relayout();
}

int AdaptiveGrid::columnCount(int width)
{
    const int inner = width - 2 * kSide;
    // n columns need n * 240 + (n - 1) * 14, so one spacing is added to both sides of the
    // division. A width of 534 leaves 494 inside, and 508 / 254 gives 2; at 533 it gives 1. The
    // floor of 1 keeps later divisions by the count valid.
    return std::max(1, (inner + kColumnSpacing) / (kMinimumColumnWidth + kColumnSpacing));
}

AdaptiveGrid::Columns AdaptiveGrid::columnsAt(int width) const
{
    Columns columns;
    columns.count = columnCount(width);
    const int inner = std::max(0, width - 2 * kSide);
    columns.width = std::max(0.0, (inner - kColumnSpacing * (columns.count - 1)) / double(columns.count));
    // Rounding gives the columns widths a pixel apart; a row is as high as its highest.
    for (int c = 0; c < columns.count; ++c) {
        // Both edges are rounded from the exact position, so errors don't add up across a row. At
        // width 801 the columns come out 244, 245 and 244 wide, and the last ends at 781, exactly
        // 20 from the edge. frameAt must round the same way.
        const int left = kSide + qRound(c * (columns.width + kColumnSpacing));
        const int right = kSide + qRound(c * (columns.width + kColumnSpacing) + columns.width);
        columns.rowHeight = std::max(columns.rowHeight, m_itemHeight(right - left));
    }
    return columns;
}

QRect AdaptiveGrid::frameAt(int index, int width) const
{
    if (width < 0)
        width = this->width();
    const Columns columns = columnsAt(width);
    const int row = index / columns.count;
    const int c = index % columns.count;
    const int left = kSide + qRound(c * (columns.width + kColumnSpacing));
    const int right = kSide + qRound(c * (columns.width + kColumnSpacing) + columns.width);
    return QRect(left, kTop + row * (columns.rowHeight + kRowSpacing), right - left, m_itemHeight(right - left));
}

QList<QRect> AdaptiveGrid::frames(int width, int* totalHeight) const
{
    QList<QRect> result;
    result.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        result.append(frameAt(i, width));
    if (totalHeight)
        *totalHeight = heightForWidth(width);
    return result;
}

std::pair<int, int> AdaptiveGrid::indicesIn(int top, int bottom, int extraRows) const
{
    if (m_count == 0 || bottom <= top)
        return {0, 0};
    const Columns columns = columnsAt(width());
    const int pitch = columns.rowHeight + kRowSpacing;
    const int rows = (m_count + columns.count - 1) / columns.count;
    // With a pitch of 200 and three columns, the band 418 to 900 gives rows 2 to 4, so indices 6
    // up to 15, capped at the count.
    const int firstRow = std::max(0, (top - kTop) / std::max(1, pitch) - extraRows);
    const int lastRow = std::min(rows, (bottom - kTop) / std::max(1, pitch) + 1 + extraRows);
    if (lastRow <= firstRow)
        return {0, 0};
    return {std::min(m_count, firstRow * columns.count), std::min(m_count, lastRow * columns.count)};
}

int AdaptiveGrid::heightForWidth(int width) const
{
    if (m_count == 0)
        return kTop + kBottom;
    const Columns columns = columnsAt(width);
    const int rows = (m_count + columns.count - 1) / columns.count;
    return kTop + rows * columns.rowHeight + (rows - 1) * kRowSpacing + kBottom;
}

QSize AdaptiveGrid::sizeHint() const
{
    return QSize(kMinimumColumnWidth + 2 * kSide, heightForWidth(kMinimumColumnWidth + 2 * kSide));
}

void AdaptiveGrid::relayout()
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(frameAt(int(i)));
    const int height = heightForWidth(width());
    // A new minimum height can resize the grid and lead back here through resizeEvent.
    if (minimumHeight() != height)
        setMinimumHeight(height);
    Q_EMIT laidOut();
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AdaptiveGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT backgroundClicked();
    QWidget::mousePressEvent(event);
}

} // namespace lunessa
