#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>

namespace lunessa {

// The geometry of a grid of equal items in as many columns of at least 240
// points as fit, sharing the width (14 points between columns, 20 between
// rows, items at the top of their row), inside paddings of 18 at the top, 20
// at the sides and 28 at the bottom. Everything is worked out from the count
// and the width, whatever the count: the grid holds widgets only for the
// items its owner places (the rows in view), or for a small fixed list given
// with setItems. Its height follows the width; a click on the space no item
// covers is reported.
class AdaptiveGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumColumnWidth = 240;
    static constexpr int kColumnSpacing = 14;
    static constexpr int kRowSpacing = 20;

    // The height of an item at a column width.
    using ItemHeight = std::function<int(int width)>;

    explicit AdaptiveGrid(ItemHeight itemHeight, QWidget* parent = nullptr);

    // A small fixed list of items, all placed by the grid; it takes them as children.
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return m_items; }

    // The number of items (for a grid whose owner places them).
    void setCount(int count);
    int count() const { return m_count; }

    static int columnCount(int width);
    // The frame of the item at an index, at a width (the grid's own when none).
    QRect frameAt(int index, int width = -1) const;
    // The frames of all items at a width, and the total height.
    QList<QRect> frames(int width, int* totalHeight = nullptr) const;
    // The indices [first, last) of the items whose rows meet the band of
    // heights [top, bottom), with `extraRows` more rows on each side.
    std::pair<int, int> indicesIn(int top, int bottom, int extraRows = 0) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void backgroundClicked();
    // The frames moved (a new width or count): the owner places its items again.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Columns {
        int count = 1;
        double width = 0;
        int rowHeight = 0;
    };
    Columns columnsAt(int width) const;
    void relayout();

    ItemHeight m_itemHeight;
    QList<QWidget*> m_items;
    int m_count = 0;
};

} // namespace lunessa
