#pragma once

#include <QWidget>

namespace lunessa {

// A stepper: two small stacked arrow buttons. The upper half emits
// stepUp(), the lower half stepDown(); the arrow keys do the same while it
// has the focus. It holds no value of its own.
class StepperButtons : public QWidget {
    Q_OBJECT
public:
    explicit StepperButtons(const QString& accessibleName = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {15, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void stepUp();
    void stepDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_pressed = 0; // 1 upper, -1 lower
};

} // namespace lunessa
