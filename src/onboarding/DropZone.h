#pragma once

#include "onboarding/Transition.h"

#include <QAbstractButton>
#include <QList>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace lunessa {

class Clock;

// The wizard's drop zone: a dashed rounded box with an arrow tile, "Drop
// images here" and "or browse files". A click runs the button action; files
// dragged over it light the border in the accent colour (0.15 s), and a drop
// goes to the drop handler, which says whether it took the files.
class DropZone : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int targetingMs = 150;

    DropZone(Clock& clock, std::function<bool(const QList<QUrl>&)> onDrop, QWidget* parent = nullptr);

    bool isDropTargeted() const { return m_targeted; }
    void setDropTargeted(bool targeted);
    // 0 with the plain border, 1 with the accent border.
    qreal targetedAmount() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Clock& m_clock;
    std::function<bool(const QList<QUrl>&)> m_onDrop;
    bool m_targeted = false;
    Transition m_look;
    QTimer m_frames;
};

} // namespace lunessa
