#pragma once

#include "ui/Typography.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

namespace lunessa {

// The card of the application's modal sheets: panel fill clipped to a rounded
// rectangle with a 1-point outline. A click on the card never reaches the
// backdrop behind it.
class ModalCard : public QWidget {
public:
    explicit ModalCard(qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qreal m_radius;
};

// A plain label for a modal card, in the given text style, weight and colour.
QLabel* modalCardLabel(const QString& text, TextStyle style, QFont::Weight weight, const QColor& colour,
                       QWidget* parent);

} // namespace lunessa
