/*
 * Checks the time functions behind the onboarding picture, then its layout and painting. Seconds
 * feed two loops: a 12 s day loop running at two hours a second, which dynamicBlend turns into two
 * photos and a fraction, and a 7 s light/dark loop, which appearanceBlend turns into one value.
 * Photo opacities, credit opacities and the caption hour come from the same seconds, so the tests
 * hold them to one another. The remaining tests cover the monitor row, the image resources and one
 * picture painted across two panels.
 */
#include "onboarding/HeroClock.h"
#include "onboarding/HeroPhotos.h"
#include "onboarding/HeroView.h"
#include "onboarding/PanelSlice.h"
#include "ui/ImageResource.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace lunessa {
namespace {

// Photos start at 3, 6, 9 and 11.5 s, and the second before a start is the fade. So 10.75 lies
// 0.25 s into the fade from 10.5 to 11.5: current 2, next 3, fraction 0.25. Outside a fade the
// fraction is 0, but next still names the following photo.
TEST(HeroClock, DayLoopPhotoAndFade)
{
    struct Case {
        double t;
        DayBlend blend;
    };
    const Case cases[] = {
        {0.0, {3, 0, 0}},    {2.5, {3, 0, 0.5}}, {3.0, {0, 1, 0}},    {5.5, {0, 1, 0.5}},
        {6.0, {1, 2, 0}},    {8.5, {1, 2, 0.5}}, {10.75, {2, 3, 0.25}}, {11.75, {3, 0, 0}},
        {-9.0, {0, 1, 0}}, // -9 is 3 s into the loop
        {12.0 * 1000 + 5.5, {0, 1, 0.5}},
    };
    for (const Case& c : cases) {
        const DayBlend got = dynamicBlend(c.t);
        EXPECT_EQ(got.current, c.blend.current) << c.t;
        EXPECT_EQ(got.next, c.blend.next) << c.t;
        EXPECT_NEAR(got.fraction, c.blend.fraction, 1e-9) << c.t;
    }
}

TEST(HeroClock, LowerPhotoOfAFadeIsOpaque)
{
    // Fading 6 h -> 12 h: the lower photo stays opaque and the upper one blends in.
    EXPECT_DOUBLE_EQ(dynamicPhotoOpacity(0, 5.5), 1.0);
    EXPECT_DOUBLE_EQ(dynamicPhotoOpacity(1, 5.5), 0.5);
    // The wrap 23 h -> 6 h: photo 0 is beneath at once and photo 3 fades out on top.
    EXPECT_DOUBLE_EQ(dynamicPhotoOpacity(0, 2.5), 1.0);
    EXPECT_DOUBLE_EQ(dynamicPhotoOpacity(3, 2.5), 0.5);
    // The fade is 0.01 s old and photo 0 is already at 1, so two half-transparent photos never let
    // the background through here.
    EXPECT_DOUBLE_EQ(dynamicPhotoOpacity(0, 2.01), 1.0);
    // Outside the fades exactly one photo shows.
    for (double t : {0.5, 4.0, 7.0, 9.5, 11.8}) {
        // The sampled times reach each photo: 0.5 and 11.8 show photo 3, 4.0 photo 0, 7.0 photo 1
        // and 9.5 photo 2.
        int opaque = 0;
        for (int i = 0; i < 4; ++i) {
            const double o = dynamicPhotoOpacity(i, t);
            EXPECT_TRUE(o == 0.0 || o == 1.0) << t;
            opaque += o == 1.0;
        }
        EXPECT_EQ(opaque, 1) << t;
    }
}

TEST(HeroClock, LightDarkLoopAndCredits)
{
    // The value rises from 2.5 to 3.5 s and falls from 6 to 7 s, where the loop restarts. Negative
    // time wraps as well: -0.5 is 6.5, halfway down.
    EXPECT_DOUBLE_EQ(appearanceBlend(0), 0);
    EXPECT_DOUBLE_EQ(appearanceBlend(2.5), 0);
    EXPECT_DOUBLE_EQ(appearanceBlend(3.0), 0.5);
    EXPECT_DOUBLE_EQ(appearanceBlend(3.5), 1);
    EXPECT_DOUBLE_EQ(appearanceBlend(6), 1);
    EXPECT_DOUBLE_EQ(appearanceBlend(6.5), 0.5);
    EXPECT_DOUBLE_EQ(appearanceBlend(7), 0);
    EXPECT_DOUBLE_EQ(appearanceBlend(-0.5), 0.5);

    // The two credits are never visible together.
    for (double t = 0; t < 7; t += 0.05) {
        const double day = appearanceCreditOpacity(HeroPhoto::day, t);
        const double night = appearanceCreditOpacity(HeroPhoto::night, t);
        EXPECT_FALSE(day > 0 && night > 0) << t;
    }
    EXPECT_DOUBLE_EQ(appearanceCreditOpacity(HeroPhoto::day, 0), 1);
    EXPECT_DOUBLE_EQ(appearanceCreditOpacity(HeroPhoto::night, 4), 1);
}

TEST(HeroClock, CaptionHourAndMidday)
{
    // The hour is twice the loop seconds, cut to a whole number: 11.99 gives 23.98, so 23.
    EXPECT_EQ(heroHour(0), 0);
    EXPECT_EQ(heroHour(6.0), 12);
    EXPECT_EQ(heroHour(11.99), 23);
    EXPECT_EQ(heroHour(-0.5), 23);
    EXPECT_EQ(heroHour(12.25), 0);
    EXPECT_DOUBLE_EQ(HeroDayPhoto::midday(), 6.0);
    EXPECT_EQ(heroHour(HeroDayPhoto::midday()), 12);
    EXPECT_DOUBLE_EQ(dynamicPhotoOpacity(1, HeroDayPhoto::midday()), 1.0);

    const QList<HeroDayPhoto>& photos = HeroDayPhoto::all();
    ASSERT_EQ(photos.size(), 4);
    EXPECT_EQ(photos[3].hour, 23);
    EXPECT_DOUBLE_EQ(photos[3].start(), 11.5);
    // Absolute time: 2001-01-01 is second 0 of the loops.
    EXPECT_DOUBLE_EQ(referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 3), Qt::UTC)), 3.0);
}

TEST(HeroView, MonitorRowInTheModalsBand)
{
    // The middle frame is 170 high and 272 wide (1.6 times). The outer ones are 0.82 of that,
    // 223.04 x 139.4, centred vertically at (170 - 139.4) / 2 = 15.3, with gaps of 6. The row is
    // wider than the view, so its origin is negative: (600 - 730.08) / 2 = -65.04.
    const HeroView::Geometry g = HeroView::geometry(QSizeF(600, 260));
    EXPECT_DOUBLE_EQ(g.spread.height(), 170);
    EXPECT_NEAR(g.spread.width(), 730.08, 1e-9);
    EXPECT_NEAR(g.frames[0].width(), 223.04, 1e-9);
    EXPECT_NEAR(g.frames[0].height(), 139.4, 1e-9);
    EXPECT_NEAR(g.frames[0].y(), 15.3, 1e-9);
    EXPECT_NEAR(g.frames[1].x(), 229.04, 1e-9);
    EXPECT_DOUBLE_EQ(g.frames[1].width(), 272);
    EXPECT_NEAR(g.frames[2].x(), 507.04, 1e-9);
    EXPECT_NEAR(g.rowOrigin.x(), 40 - 105.04, 1e-9);
    EXPECT_DOUBLE_EQ(g.rowOrigin.y(), 40);
}

TEST(Photographs, EveryPictureIsInTheResources)
{
    for (ImageResource r : allImageResources) {
        const QImage& image = resourceImage(r);
        EXPECT_FALSE(image.isNull()) << resourceName(r).toStdString();
        EXPECT_GT(image.width(), 2 * image.height()) << resourceName(r).toStdString();
        EXPECT_EQ(&image, &resourceImage(r)); // read once, shared
    }
    EXPECT_EQ(resourcePath(ImageResource::heroDay3), QStringLiteral(":/photos/HeroDay3.jpg"));
}

TEST(SpreadPhoto, AdjacentPanelsContinueThePicture)
{
    // Two panels with a gap show the spread picture without the strip behind the gap.
    const QSizeF spread(163, 52);
    const PanelSlice left{spread, QRectF(0, 0, 80, 52)};
    const PanelSlice right{spread, QRectF(83, 0, 80, 52)};
    const PanelSlice whole{spread, QRectF(QPointF(), spread)};
    QImage full(spread.toSize(), QImage::Format_RGB32), row(spread.toSize(), QImage::Format_RGB32);
    full.fill(Qt::black);
    row.fill(Qt::black);
    {
        // Both painters end with this block, so painting is finished before the pixels are read.
        QPainter p(&full);
        paintSpreadPhoto(p, QPointF(), whole, ImageResource::heroBeach);
        QPainter q(&row);
        paintSpreadPhoto(q, QPointF(0, 0), left, ImageResource::heroBeach);
        paintSpreadPhoto(q, QPointF(83, 0), right, ImageResource::heroBeach);
    }
    // Columns 79 and 83 are the panels' inner edges, where a shifted or rescaled slice would show
    // first.
    for (int x : {0, 40, 79, 83, 120, 162})
        for (int y : {5, 30, 50})
            EXPECT_EQ(row.pixel(x, y), full.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(qGray(row.pixel(81, 30)), 0); // the gap stays empty
}

} // namespace
} // namespace lunessa
