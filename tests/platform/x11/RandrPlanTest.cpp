#include "platform/screens/DisplayIds.h"
#include "platform/screens/Edid.h"
#include "platform/x11/RandrDisplay.h"
#include "platform/x11/RandrPlan.h"
#include "support/TestEdid.h"

#include <gtest/gtest.h>

using namespace lunessa;
using lunessa::test::makeEdid;

namespace {

// Two 1920x1080 displays side by side, DP-1 (primary) then HDMI-1, each
// offering 1920x1080 and 1280x720; the server also knows a 2560x1440 mode.
RandrSnapshot twoDisplays()
{
    RandrSnapshot s;
    s.screenSize = QSize(3840, 1080);
    s.screenSizeMM = QSize(1016, 286);
    s.minScreenSize = QSize(320, 200);
    s.maxScreenSize = QSize(8192, 8192);
    s.primaryOutput = 20;
    s.modes = {{100, QStringLiteral("1920x1080"), 1920, 1080, 60.0, false, false},
               {101, QStringLiteral("1280x720"), 1280, 720, 60.0, false, false},
               {102, QStringLiteral("2560x1440"), 2560, 1440, 60.0, false, false}};
    s.crtcs = {{10, QRect(0, 0, 1920, 1080), 100, 1, {20}}, {11, QRect(1920, 0, 1920, 1080), 100, 1, {21}}};
    s.outputs = {{20, QStringLiteral("DP-1"), true, false, 10, {100, 101}, QSize(600, 340), makeEdid(0x10AC, 0xA0, 7, "LEFT ONE")},
                 {21, QStringLiteral("HDMI-1"), true, false, 11, {100, 101}, QSize(600, 340), makeEdid(0x1E6D, 0x5B, 0, "")}};
    s.monitors = {{1, QStringLiteral("HDMI-1"), false, true, QRect(1920, 0, 1920, 1080), QSize(600, 340), {21}},
                  {2, QStringLiteral("DP-1"), true, true, QRect(0, 0, 1920, 1080), QSize(600, 340), {20}}};
    return s;
}

DisplayID idOf(const QList<RandrDisplay>& displays, const QString& connector)
{
    for (const RandrDisplay& d : displays)
        if (d.connector == connector)
            return d.id;
    return 0;
}

} // namespace

TEST(RandrDisplays, MainFirstWithKeysNamesModesAndMirrors)
{
    RandrSnapshot s = twoDisplays();
    const QList<RandrDisplay> displays = randrDisplays(s);
    ASSERT_EQ(displays.size(), 2);
    const RandrDisplay& dp = displays[0];
    EXPECT_EQ(dp.connector, QStringLiteral("DP-1"));
    EXPECT_TRUE(dp.automatic);
    EXPECT_EQ(dp.key, QStringLiteral("4268-160-7"));
    EXPECT_EQ(dp.id, displayIdHash(QStringLiteral("4268-160-7")));
    EXPECT_EQ(dp.localizedName, QStringLiteral("LEFT ONE"));
    ASSERT_EQ(dp.modes.size(), 2);
    EXPECT_EQ(dp.modes[1], (DisplayMode{101, 1280, 720, 1280, 720, 60.0, true}));
    EXPECT_EQ(dp.currentMode->modeID, 100);
    EXPECT_EQ(displays[1].localizedName, QStringLiteral("HDMI-1")); // no name in its EDID

    // A second CRTC showing DP-1's area is a mirror of it.
    s.crtcs.append({12, QRect(0, 0, 1920, 1080), 100, 1, {22}});
    s.outputs.append({22, QStringLiteral("DP-2"), true, false, 12, {100}, QSize(), QByteArray()});
    s.monitors.append({3, QStringLiteral("DP-2"), false, true, QRect(0, 0, 1920, 1080), QSize(), {22}});
    const QList<RandrDisplay> withMirror = randrDisplays(s);
    ASSERT_EQ(withMirror.size(), 3);
    EXPECT_EQ(withMirror[2].mirrorOf, dp.id);
    EXPECT_EQ(withMirror[1].mirrorOf, 0u);

    // Rotation swaps a mode's sides.
    s.crtcs[0].rotation = 2; // 90 degrees
    EXPECT_EQ(randrDisplays(s)[0].currentMode->width, 1080);
}

TEST(RandrPlan, MovesKeepOthersInPlaceAndShiftOnlyOutOfNegativeSpace)
{
    const RandrSnapshot s = twoDisplays();
    const QList<RandrDisplay> displays = randrDisplays(s);
    const DisplayID hdmi = idOf(displays, QStringLiteral("HDMI-1"));
    const DisplayID dp = idOf(displays, QStringLiteral("DP-1"));

    // Down by 100: only HDMI-1's CRTC changes, the screen grows.
    auto plan = planRandrChanges(s, displays, {{{hdmi, QPoint(1920, 100)}}, {}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->screenSize, QSize(3840, 1180));
    ASSERT_EQ(plan->crtcs.size(), 1);
    EXPECT_EQ(plan->crtcs[0].rect, QRect(1920, 100, 1920, 1080));
    EXPECT_FALSE(plan->changesPrimaryOutput);

    // To the left of the main display: the root window has no negative
    // coordinates, so both move and the main display ends up at x = 1920.
    plan = planRandrChanges(s, displays, {{{hdmi, QPoint(-1920, 0)}}, {}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->screenSize, QSize(3840, 1080));
    ASSERT_EQ(plan->crtcs.size(), 2);
    EXPECT_EQ(plan->crtcs[0].rect, QRect(1920, 0, 1920, 1080)); // DP-1
    EXPECT_EQ(plan->crtcs[1].rect, QRect(0, 0, 1920, 1080));    // HDMI-1

    // Moving the main display moves it on the root window; the others stay.
    plan = planRandrChanges(s, displays, {{{dp, QPoint(0, 50)}}, {}});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->crtcs.size(), 1);
    EXPECT_EQ(plan->crtcs[0].rect, QRect(0, 50, 1920, 1080));

    // Same place as now: nothing to send.
    plan = planRandrChanges(s, displays, {{{hdmi, QPoint(1920, 0)}}, {}});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->isEmpty(s));
}

TEST(RandrPlan, ModesMainDisplayAndRefusals)
{
    const RandrSnapshot s = twoDisplays();
    const QList<RandrDisplay> displays = randrDisplays(s);
    const DisplayID hdmi = idOf(displays, QStringLiteral("HDMI-1"));
    const DisplayID dp = idOf(displays, QStringLiteral("DP-1"));

    // A smaller mode keeps the origin; the screen shrinks to what is lit.
    auto plan = planRandrChanges(s, displays, {{}, {{hdmi, 101}}});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->crtcs.size(), 1);
    EXPECT_EQ(plan->crtcs[0].rect, QRect(1920, 0, 1280, 720));
    EXPECT_EQ(plan->crtcs[0].mode, 101u);
    EXPECT_EQ(plan->screenSize, QSize(3200, 1080));
    EXPECT_EQ(plan->screenSizeMM.width(), 847); // same DPI as before

    // A smaller mode on the left: the display on its right moves with the edge.
    plan = planRandrChanges(s, displays, {{}, {{dp, 101}}});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->crtcs.size(), 2);
    EXPECT_EQ(plan->crtcs[0].rect, QRect(0, 0, 1280, 720));
    EXPECT_EQ(plan->crtcs[1].rect, QRect(1280, 0, 1920, 1080));

    // Another display placed at (0, 0) becomes the main display.
    plan = planRandrChanges(s, displays, {{{hdmi, QPoint(0, 0)}, {dp, QPoint(1920, 0)}}, {}});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->changesPrimaryOutput);
    EXPECT_EQ(plan->primaryOutput, 21u);

    QString why;
    EXPECT_FALSE(planRandrChanges(s, displays, {{}, {{hdmi, 102}}}, &why)); // the server has it, the output not
    EXPECT_TRUE(why.contains(QStringLiteral("does not offer mode 102"))) << why.toStdString();
    EXPECT_FALSE(planRandrChanges(s, displays, {{}, {{hdmi, 999}}}));
    EXPECT_FALSE(planRandrChanges(s, displays, {{{12345, QPoint(0, 0)}}, {}}));
    EXPECT_FALSE(planRandrChanges(s, displays, {{{hdmi, QPoint(7000, 0)}}, {}}, &why)); // needs 8920 > 8192
    EXPECT_TRUE(why.contains(QStringLiteral("largest possible is 8192x8192"))) << why.toStdString();
}

TEST(RandrPlan, AnLKeepsTouchingWhenItsCornerShrinks)
{
    // DP-1 (main) with HDMI-1 on its right and DP-2 below it; DP-1 to 1280x720.
    RandrSnapshot s = twoDisplays();
    s.screenSize = QSize(3840, 2160);
    s.crtcs.append({12, QRect(0, 1080, 1920, 1080), 100, 1, {22}});
    s.outputs.append({22, QStringLiteral("DP-2"), true, false, 12, {100, 101}, QSize(600, 340), makeEdid(0x10AC, 0xA1, 8, "BELOW")});
    s.monitors.append({3, QStringLiteral("DP-2"), false, true, QRect(0, 1080, 1920, 1080), QSize(600, 340), {22}});
    const QList<RandrDisplay> displays = randrDisplays(s);
    bool noLayout = true;
    const auto plan = planRandrChanges(s, displays, {{}, {{idOf(displays, QStringLiteral("DP-1")), 101}}}, nullptr, &noLayout);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(noLayout);
    // HDMI-1 went up along DP-1's edge to clear DP-2; the root starts at 0.
    QHash<quint32, QRect> rects;
    for (const RandrSnapshot::Crtc& c : plan->crtcs)
        rects.insert(c.id, c.rect);
    EXPECT_EQ(rects.value(10), QRect(0, 360, 1280, 720));
    EXPECT_EQ(rects.value(11), QRect(1280, 0, 1920, 1080));
    EXPECT_FALSE(rects.contains(12)) << "DP-2 stays where it stood, under DP-1";
}
