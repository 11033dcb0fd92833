#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace lunessa {

// The named text styles of the interface. Sizes are in logical pixels (one
// design point is one logical pixel).
enum class TextStyle {
    largeTitle,  // 26
    title,       // 22
    title2,      // 17
    title3,      // 15
    headline,    // 13
    body,        // 13
    callout,     // 12
    subheadline, // 11
    footnote,    // 10
    caption,     // 10
    caption2,    // 10
};

// Fonts of the interface: the Inter family for everything, a monospaced family
// for code-like text, and helpers to draw digits in equal-width cells (Inter's
// default digits are proportional and Qt 6.4 cannot switch OpenType features).
namespace Typography {

// Makes the Inter family available to the application (from the system's
// fontconfig, or registered from its installed files). Safe to call repeatedly.
void loadFonts();

// The family used for the interface ("Inter" when available).
QString family();

// The pixel size of a text style.
qreal pixelSize(TextStyle style);

// The interface font of a text style or an explicit pixel size, at a weight.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
QFont font(qreal px, QFont::Weight weight = QFont::Normal);

// The monospaced font of a text style (for licence and code-like text).
QFont monospacedFont(TextStyle style, QFont::Weight weight = QFont::Normal);

// Width of a text whose digits each take the width of the widest digit.
qreal monospacedDigitsWidth(const QFont& font, const QString& text);

// Draws a text with equal-width digits, aligned within the rectangle
// (horizontal: left, centre or right; always centred vertically).
void drawMonospacedDigits(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment);

} // namespace Typography

} // namespace lunessa
