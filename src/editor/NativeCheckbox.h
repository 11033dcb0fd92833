#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QPainter;

namespace lunessa {

// A check box with its label; the whole row width is clickable.
class NativeCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit NativeCheckbox(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};


// The check mark of the check box and of a select's chosen option.
void paintCheckmark(QPainter& painter, const QRectF& box, const QColor& colour, qreal width);

} // namespace lunessa
