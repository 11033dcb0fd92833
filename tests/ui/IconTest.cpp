/*
 * Checks that the icons and symbols load under their expected resource names and are painted in
 * the requested tint. Loading is tested over allAppIcons and allSystemSymbols, so an entry added
 * there without artwork fails here. The drawing tests sample or count pixels instead of comparing
 * stored pictures, which leaves room for small differences in antialiasing.
 */
#include "ui/AppIcon.h"
#include "ui/CoolDarkPalette.h"
#include "ui/SystemSymbol.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace lunessa;

TEST(AppIcon, EveryIconAndWeightLoads)
{
    for (const AppIcon icon : allAppIcons) {
        for (const IconImage& image : {iconImage(icon), boldIconImage(icon)}) {
            SCOPED_TRACE(image.resourceName().toStdString());
            EXPECT_TRUE(image.resourceName().startsWith(QStringLiteral("ph-")));
            EXPECT_FALSE(image.resourceName().contains(QLatin1Char(' ')));
            EXPECT_TRUE(image.isValid());
        }
    }
    EXPECT_EQ(iconImage(AppIcon::magnifyingGlass).resourceName(), QStringLiteral("ph-magnifying-glass"));
    EXPECT_EQ(boldIconImage(AppIcon::magnifyingGlass).resourceName(), QStringLiteral("ph-magnifying-glass-bold"));
    EXPECT_EQ(boldIconImage(AppIcon::plus).resourcePath(), QStringLiteral(":/icons/ph-plus-bold.svg"));
    for (const SystemSymbol symbol : allSystemSymbols)
        EXPECT_TRUE(symbolImage(symbol).isValid()) << symbolImage(symbol).resourceName().toStdString();
    // An unknown name must be invalid, or the successful checks above would prove nothing.
    EXPECT_FALSE(IconImage(QStringLiteral("ph-no-such-icon")).isValid());
}

TEST(AppIcon, DrawsInTheTintAtAnySize)
{
    for (const int size : {14, 22}) {
        const QImage image = iconImage(AppIcon::plus).render(QSize(size, size), CoolDarkPalette::accent);
        // The plus's centre is ink, the corner is empty.
        const QColor centre = image.pixelColor(size / 2, size / 2);
        // The sampled pixel is (7, 7) at size 14 and (11, 11) at size 22, where the two bars
        // cross.
        EXPECT_GT(centre.alpha(), 100) << size;
        EXPECT_NEAR(centre.red(), CoolDarkPalette::accent.red(), 4) << size;
        EXPECT_NEAR(centre.blue(), CoolDarkPalette::accent.blue(), 4) << size;
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << size;
    }
    // The bold plus has a thicker bar than the regular one.
    auto inked = [](const QImage& image) {
        // Counts pixels that are more than half opaque, so faint antialiased edges do not blur the
        // comparison of the two weights.
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).alpha() > 128;
        return count;
    };
    EXPECT_GT(inked(boldIconImage(AppIcon::plus).render(QSize(32, 32), Qt::white)),
              inked(iconImage(AppIcon::plus).render(QSize(32, 32), Qt::white)));
}

TEST(AppIcon, QIconFollowsTheTint)
{
    const QIcon icon = iconImage(AppIcon::gear).icon(CoolDarkPalette::textSecondary);
    const QImage image = icon.pixmap(QSize(24, 24)).toImage();
    // Edge pixels are only partly covered, so one fully opaque pixel of the exact tint is enough.
    // Alpha is tested separately because rgb() leaves it out. An empty image skips both loops and
    // fails the test.
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == CoolDarkPalette::textSecondary.rgb();
    EXPECT_TRUE(found);
}
