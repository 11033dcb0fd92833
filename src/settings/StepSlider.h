#pragma once

#include <QSlider>

namespace lunessa {

// A horizontal slider over whole steps, drawn in the dark theme: a thin
// track, a tick under every step and a round knob. Mouse, wheel and keys
// behave as for any slider.
class StepSlider : public QSlider {
    Q_OBJECT
public:
    explicit StepSlider(const QString& accessibleName = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {160, 24}; }
    QSize minimumSizeHint() const override { return {60, 24}; }

    // The x position of a step's centre in the widget.
    qreal positionOfStep(int step) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int stepAt(qreal x) const;
    bool m_dragging = false;
};

} // namespace lunessa
