#include "gallery/AdaptiveGrid.h"

#include <QMouseEvent>

#include <algorithm>

namespace lunessa {

namespace {
constexpr int kTop = 18;
constexpr int kSide = 20;
constexpr int kBottom = 28;
} // namespace

AdaptiveGrid::AdaptiveGrid(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::setItems(const QList<QWidget*>& items)
{
    for (QWidget* item : items) {
        if (item->parentWidget() != this)
            item->setParent(this);
        item->show();
    }
    m_items = items;
    relayout();
}

int AdaptiveGrid::columnCount(int width)
{
    const int inner = width - 2 * kSide;
    return std::max(1, (inner + kColumnSpacing) / (kMinimumColumnWidth + kColumnSpacing));
}

QList<QRect> AdaptiveGrid::frames(int width, int* totalHeight) const
{
    QList<QRect> result;
    const int columns = columnCount(width);
    const int inner = std::max(0, width - 2 * kSide);
    const double columnWidth = std::max(0.0, (inner - kColumnSpacing * (columns - 1)) / double(columns));
    int y = kTop;
    for (int start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        for (int c = 0; c < columns && start + c < m_items.size(); ++c) {
            QWidget* item = m_items[start + c];
            const int left = kSide + qRound(c * (columnWidth + kColumnSpacing));
            const int right = kSide + qRound(c * (columnWidth + kColumnSpacing) + columnWidth);
            const int w = right - left;
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            result.append(QRect(left, y, w, h));
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + kRowSpacing;
    }
    if (!m_items.isEmpty())
        y -= kRowSpacing;
    if (totalHeight)
        *totalHeight = y + kBottom;
    return result;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    int height = 0;
    frames(width, &height);
    return height;
}

QSize AdaptiveGrid::sizeHint() const
{
    return QSize(kMinimumColumnWidth + 2 * kSide, heightForWidth(kMinimumColumnWidth + 2 * kSide));
}

void AdaptiveGrid::relayout()
{
    int height = 0;
    const QList<QRect> rects = frames(width(), &height);
    for (qsizetype i = 0; i < rects.size(); ++i)
        m_items[i]->setGeometry(rects[i]);
    if (minimumHeight() != height)
        setMinimumHeight(height);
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
