#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace lunessa {

// A label with its text centred across its width, in the given font and colour.
QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

} // namespace lunessa
