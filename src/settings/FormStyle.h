#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace lunessa {

// The look shared by the settings window's grouped forms: fonts, colours and
// measures of sections, rows and their texts.
namespace FormStyle {

inline constexpr int formMargin = 16;      // around the sections
inline constexpr int sectionSpacing = 14;  // between two sections
inline constexpr int rowMinimumHeight = 30;
inline constexpr int rowHorizontalPadding = 12;
inline constexpr int rowVerticalPadding = 4;
inline constexpr qreal panelRadius = 8;

// Body text of row titles and plain texts.
QFont titleFont();
// The smaller text under a row title and of the section footers.
QFont detailFont();

// A label in the form's look: primary (titles) or secondary (details, footers).
QLabel* makeLabel(const QString& text, bool secondary, QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const QColor& color);

} // namespace FormStyle

} // namespace lunessa
