#pragma once

#include <QWidget>

#include <algorithm>

namespace lunessa {

// A slider over a closed range: a press or drag at x writes
// lower + clamp(x / width) x (upper - lower). Once focused (a click, or Tab)
// it takes the arrow keys: Left and Down take one `step` off, Right and Up
// add one, Home and End go to the ends; never beyond the range.
class NativeRange : public QWidget {
    Q_OBJECT
public:
    NativeRange(double lower, double upper, double step, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    // The drawn fraction: below the range 0, at or above it (or NaN) 1.
    static double fraction(double value, double lower, double upper);
    // The value written for a pointer at x on a track of the width.
    static double valueAt(double x, double width, double lower, double upper);

    QSize sizeHint() const override { return QSize(120, 18); }

Q_SIGNALS:
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr qreal kInset = 9;
    qreal trackWidth() const { return std::max<qreal>(1, width() - 2 * kInset); }

    double m_lower;
    double m_upper;
    double m_step;
    double m_value = 0;
};

} // namespace lunessa
