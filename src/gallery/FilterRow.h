#pragma once

#include "model/GalleryFilter.h"

#include <QAbstractButton>

namespace lunessa {

class HoverReader;

// One type filter in the gallery's sidebar: symbol, label and count on a
// rounded row, accent while selected and lighter while the pointer is over it.
class FilterRow : public QAbstractButton {
    Q_OBJECT

public:
    FilterRow(GalleryFilter filter, QWidget* parent = nullptr);

    GalleryFilter filter() const { return m_filter; }
    QString label() const { return text(); }
    bool isSelected() const { return m_isSelected; }
    int count() const { return m_count; }
    bool isHovering() const;
    // Sets the row's state; repaints only on a change.
    void setState(bool isSelected, int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GalleryFilter m_filter;
    bool m_isSelected = false;
    int m_count = 0;
    HoverReader* m_hover = nullptr;
};

} // namespace lunessa
