#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

namespace lunessa {

// Lays its items out in as many columns of at least 240 points as fit,
// sharing the width (14 points between columns, 20 between rows, items at
// the top of their row), inside paddings of 18 at the top, 20 at the sides
// and 28 at the bottom. Its height follows the width; a click on the space
// no item covers is reported.
class AdaptiveGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumColumnWidth = 240;
    static constexpr int kColumnSpacing = 14;
    static constexpr int kRowSpacing = 20;

    explicit AdaptiveGrid(QWidget* parent = nullptr);

    // The items, in order; the grid takes them as children.
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return m_items; }

    static int columnCount(int width);
    // Frames of the items at a width, and the total height.
    QList<QRect> frames(int width, int* totalHeight = nullptr) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void backgroundClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void relayout();

    QList<QWidget*> m_items;
};

} // namespace lunessa
