/*
 * Checks the fonts of the text styles and the theme that is applied to the whole application.
 * applyDarkTheme changes the style, palette and font of the one shared QApplication, so its
 * effects reach beyond the test that calls it; the palette test puts the earlier palette back. The
 * icon test uses a separate Fusion style as its reference.
 */
#include "ui/CoolDarkPalette.h"
#include "ui/DarkTheme.h"
#include "ui/Typography.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

using namespace lunessa;

TEST(Typography, InterAtThePixelSizesOfTheTextStyles)
{
    EXPECT_EQ(Typography::family(), QStringLiteral("Inter"));
    const QFont body = Typography::font(TextStyle::body, QFont::DemiBold);
    // QFont only repeats the family that was asked for, while QFontInfo names the font that was
    // matched, so this line shows that Inter is really available.
    EXPECT_EQ(QFontInfo(body).family(), QStringLiteral("Inter"));
    EXPECT_EQ(body.pixelSize(), 13);
    EXPECT_EQ(Typography::font(TextStyle::title2).pixelSize(), 17);
    EXPECT_EQ(Typography::font(TextStyle::subheadline).pixelSize(), 11);
    EXPECT_EQ(Typography::font(TextStyle::caption).pixelSize(), 10);
}

TEST(Typography, DigitsTakeEqualCells)
{
    const QFont f = Typography::font(20, QFont::DemiBold);
    // In a proportional font a 1 is usually narrower than a 0. Equal widths show that each digit
    // is given the same cell.
    EXPECT_DOUBLE_EQ(Typography::monospacedDigitsWidth(f, QStringLiteral("11:11")),
                     Typography::monospacedDigitsWidth(f, QStringLiteral("00:00")));
}

TEST(DarkTheme, DarkPaletteWhateverTheSystemTheme)
{
    const QPalette before = QApplication::palette();
    applyDarkTheme(*qApp);
    const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
    // The cast gives null when the style is not a proxy, and the pointer is used on the next line,
    // so the test must stop here.
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    const QPalette pal = QApplication::palette();
    EXPECT_EQ(pal.color(QPalette::Window), CoolDarkPalette::fieldBackground);
    EXPECT_EQ(pal.color(QPalette::WindowText), CoolDarkPalette::textPrimary);
    EXPECT_EQ(pal.color(QPalette::Highlight), CoolDarkPalette::accent);
    EXPECT_EQ(pal.color(QPalette::Link), CoolDarkPalette::accent);
    // Disabled colours are a palette group of their own and do not follow from the colours checked
    // above.
    EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::Text), CoolDarkPalette::textTertiary);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Inter"));
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
    QApplication::setPalette(before);
}

// The extension-button icons are made when first drawn, and look exactly as Fusion's own.
TEST(DarkTheme, ExtensionIconsDrawAsFusionDrawsThem)
{
    applyDarkTheme(*qApp);
    // The caller owns a style made by the factory. This one is apart from the application's proxy,
    // so its icons are Fusion's own.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto icon : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon ours = QApplication::style()->standardIcon(icon);
        const QIcon theirs = fusion->standardIcon(icon);
        EXPECT_FALSE(ours.isNull());
        for (const int size : {8, 16, 32}) {
            const QImage drawn = ours.pixmap(size).toImage();
            // Two null images compare equal, so without this check the comparison below could pass
            // with nothing drawn.
            EXPECT_FALSE(drawn.isNull()) << size;
            EXPECT_EQ(drawn, theirs.pixmap(size).toImage()) << size;
        }
    }
}
