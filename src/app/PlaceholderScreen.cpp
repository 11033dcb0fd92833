/*
 * Paints a title and one detail line, centred as a block on the palette's background, without
 * child widgets.
 */
#include "app/PlaceholderScreen.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QPainter>

namespace lunessa {

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_detail(detail)
{
    setObjectName(QStringLiteral("placeholder"));
    // The text is only painted, so assistive technology gets the title from here.
    setAccessibleName(title);
}

void PlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), CoolDarkPalette::fieldBackground);
    const QFont titleFont = Typography::font(TextStyle::title2, QFont::DemiBold);
    const QFont detailFont = Typography::font(TextStyle::body);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int detailHeight = QFontMetrics(detailFont).height();
    // Centres both lines and the 8 pixel gap as one block: at height 600 with line heights 28 and
    // 16, top is 300 - 26 = 274.
    const int top = height() / 2 - (titleHeight + 8 + detailHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(CoolDarkPalette::textPrimary);
    painter.drawText(QRect(0, top, width(), titleHeight), Qt::AlignCenter, m_title);
    painter.setFont(detailFont);
    painter.setPen(CoolDarkPalette::textSecondary);
    painter.drawText(QRect(0, top + titleHeight + 8, width(), detailHeight), Qt::AlignCenter, m_detail);
}

} // namespace lunessa
