/*
 * Fixes a QLabel's font and colours at construction, so text set later keeps the same look.
 */
#include "ui/SectionHeader.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

namespace lunessa {

SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : QLabel(title, parent)
{
    QFont f = Typography::font(TextStyle::subheadline, QFont::DemiBold);
    f.setCapitalization(QFont::AllUppercase);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    setFont(f);
    // Plain text keeps a title that contains tags from being interpreted as rich text.
    setTextFormat(Qt::PlainText);
    QPalette pal = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, CoolDarkPalette::textTertiary);
    setPalette(pal);
}

} // namespace lunessa
