/*
 * Creates the labels of the settings forms and gives them their fonts and colours.
 */
#include "settings/FormStyle.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QLabel>

namespace lunessa::FormStyle {

QFont titleFont()
{
    return Typography::font(TextStyle::body);
}

QFont detailFont()
{
    return Typography::font(TextStyle::subheadline);
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    // Set for all three groups, so the text keeps its colour in an inactive window or on a
    // disabled label.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, color);
    label->setPalette(pal);
}

QLabel* makeLabel(const QString& text, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel would otherwise guess the format and could render a text containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(secondary ? detailFont() : titleFont());
    setLabelColor(label, secondary ? CoolDarkPalette::textSecondary : CoolDarkPalette::textPrimary);
    return label;
}

} // namespace lunessa::FormStyle
