// The display services and screen lists of compositors that configure their
// outputs themselves: GNOME against a stand-in DisplayConfig service on a
// private bus, KDE Plasma and sway against their commands and recorded answers.
#include "displays/DisplayConfigurator.h"
#include "displays/DisplayScaling.h"
#include "engine/RenderSpec.h"
#include "platform/compositors/CompositorDisplayServices.h"
#include "platform/compositors/KScreenBackend.h"
#include "platform/compositors/MutterBackend.h"
#include "platform/compositors/SwayBackend.h"
#include "platform/session/PlatformScreenSource.h"
#include "support/FakeMutter.h"

#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lunessa;

namespace {

// ---- GNOME ----

QJsonObject monitor(const QString& connector, const QString& name, int width, int height, int widthMM,
                    const QJsonArray& extraModes = {})
{
    return test::FakeMutter::monitor(connector, name, width, height, widthMM, extraModes);
}

QJsonObject logical(int x, int y, double scale, bool primary, const QString& connector)
{
    return test::FakeMutter::logical(x, y, scale, primary, connector);
}

// Layout mode 1 places monitors in logical points, 2 in pixels; globalScale stands for a session
// where the monitors share one scale.
QJsonObject mutterState(uint layoutMode, const QJsonArray& monitors, const QJsonArray& logicalMonitors,
                        bool globalScale = false)
{
    return test::FakeMutter::state(layoutMode, monitors, logicalMonitors, globalScale);
}

// Mutter's 32-bit float scales as GetCurrentState sends them.
constexpr double kScale175 = double(3840.0f / 2192.0f);

// A 27" 4K monitor (Dell, main, left) and a 25" 1440p one (LG) side by side, top-aligned.
QJsonObject gnomeState(uint layoutMode, double dpScale)
{
    const QJsonObject dp =
        monitor("DP-1", "Dell 27\"", 3840, 2160, 597,
                {QJsonObject{{"id", "1920x1080@60.000"}, {"width", 1920}, {"height", 1080}, {"refresh", 60.0}}});
    QJsonObject hdmi = monitor("HDMI-1", "LG 25\"", 2560, 1440, 553);
    hdmi["height_mm"] = 311;
    // The second monitor must start where the first ends, and that edge depends on the layout
    // mode: 3840 / 2 = 1920 in points, but 3840 in pixels whatever the scale.
    const int dpWidth = layoutMode == 1 ? int(std::lround(3840 / dpScale)) : 3840;
    return mutterState(layoutMode, {dp, hdmi},
                       {logical(0, 0, dpScale, true, "DP-1"), logical(dpWidth, 0, 1.0, false, "HDMI-1")});
}

class GnomeDisplays : public ::testing::Test {
protected:
    // Starts the fake service and puts the services on its connection. GTEST_SKIP() returns from
    // this helper alone, so a test has to check IsSkipped() after the call and return itself;
    // otherwise it would go on with services still null.
    void start(const QJsonObject& state)
    {
        QString why;
        if (!fake.start(state, &why))
            GTEST_SKIP() << why.toStdString();
        connection = fake.connection();
        services = std::make_unique<CompositorDisplayServices>(std::make_unique<MutterBackend>(connection), EdidLookup());
    }
    // Also runs after a skip, when services is still null and the reset does nothing.
    void TearDown() override { services.reset(); }

    QString control(const QString& method, const QVariantList& arguments = {})
    {
        return fake.control(method, arguments);
    }
    QJsonArray calls() { return fake.calls(); }
    QJsonObject state() { return fake.state(); }

    // The display whose name contains `name` (DP-1 is the Dell, HDMI-1 the LG).
    DisplayID id(const QString& name)
    {
        // Connector names are translated because the search goes by localized name, which holds
        // the monitor's name and not its connector. The result is 0 when nothing matches.
        const QString part = name == "DP-1" ? "Dell" : name == "HDMI-1" ? "LG" : name;
        const QList<DisplayID> list = services->activeDisplayList().value_or(QList<DisplayID>());
        for (DisplayID d : list)
            if (services->localizedName(d).contains(part))
                return d;
        return 0;
    }
    // Changes the layout behind the services' back, then asks for the display list so that they
    // take in the new state. A test that wants them to hold a stale plan uses control("SetState")
    // instead.
    void setState(const QJsonObject& state)
    {
        fake.setState(state);
        services->activeDisplayList();
    }
    // Finds a mode by its pixels and its ratio of pixels to points. The tolerance of 0.01 lets a
    // test ask for 1.75 and get Mutter's 3840 / 2192 = 1.7518. With no match the test fails and an
    // empty mode is returned.
    DisplayMode modeOf(DisplayID display, int pixelWidth, double scale)
    {
        for (const DisplayMode& m : services->allModes(display))
            if (m.pixelWidth == pixelWidth && std::abs(double(m.pixelWidth) / m.width - scale) < 0.01)
                return m;
        ADD_FAILURE() << "no " << pixelWidth << " mode at " << scale;
        return {};
    }

    // Declared before the services so that it is destroyed after them; they talk to it through the
    // connection.
    test::FakeMutter fake;
    QDBusConnection connection{QString()};
    std::unique_ptr<CompositorDisplayServices> services;
};

} // namespace

TEST_F(GnomeDisplays, ScaledMonitorsHaveTheirModesPixelsAndMatchingProposals)
{
    // Physical layout at scale 2: the monitor keeps its pixel size in the
    // layout, and only whole scales are offered, so Match is coarse (4K at 4
    // beside 1440p at 3, 4 %). Logical layout at Mutter's 1.7518: it takes
    // 2192x1233 there, and 1.7518 beside 1.25 matches to within 1 %.
    struct Case {
        uint layoutMode;
        double scale;
        QSizeF frame;
        int modes;         // of the 4K monitor: its scales for 4K and 1080p
        int matchWidth;     // of the 4K monitor in a proposal
        double matchSpread; // its spread, at most
    };
    start(gnomeState(2, 2.0));
    if (IsSkipped())
        return;
    // The mode counts are those of the 4K size plus those of the 1080p size. In the physical
    // layout, whole scales give 1 to 4 for 4K and 1 to 2 for 1080p; the logical layout offers 13
    // and 6.
    for (const Case& c : {Case{2, 2.0, {3840, 2160}, 4 + 2, 960, 0.05}, Case{1, kScale175, {2192, 1233}, 13 + 6, 2192, 0.01}}) {
        SCOPED_TRACE(c.layoutMode);
        setState(gnomeState(c.layoutMode, c.scale));
        MutterBackend reader(connection);
        const auto outputs = reader.readOutputs();
        ASSERT_TRUE(outputs);
        const QList<ScreenInfo> screens = screensFromCompositor(*outputs, EdidLookup());
        ASSERT_EQ(screens.size(), 2);
        EXPECT_EQ(screens[0].connectorName, "DP-1");
        EXPECT_EQ(screens[0].localizedName, "Dell 27\"");
        EXPECT_EQ(screens[0].pixelSize, QSize(3840, 2160));
        EXPECT_EQ(screens[0].frame.size(), c.frame);
        EXPECT_EQ(screens[0].physicalSize, QSizeF(597, 335));
        // Screen frames count y upwards from the main screen's bottom edge, while the compositor
        // counts downwards from its top. A 1440 high monitor aligned at the top of a 2160 high one
        // therefore gets 2160 - 1440 = 720, and beside a 1233 high one -207.
        EXPECT_EQ(screens[1].frame, QRectF(c.frame.width(), c.frame.height() - 1440, 2560, 1440));
        EXPECT_EQ(screens[1].pixelSize, QSize(2560, 1440));

        const DisplayID dp = id("DP-1");
        ASSERT_NE(dp, 0u);
        const auto current = services->currentMode(dp);
        ASSERT_TRUE(current);
        EXPECT_EQ(QSize(current->pixelWidth, current->pixelHeight), QSize(3840, 2160));
        EXPECT_EQ(services->allModes(dp).size(), c.modes);

        const QList<ScalingDisplay> displays = DisplayConfigurator::scalingDisplays(*services, {});
        const QList<DisplayScaling::Option> options = DisplayScaling::options(displays);
        ASSERT_FALSE(options.isEmpty());
        const auto match = std::find_if(options.begin(), options.end(),
                                        [&](const auto& o) { return o.modes.value(dp).width == c.matchWidth; });
        ASSERT_NE(match, options.end());
        EXPECT_LT(match->spread, c.matchSpread);
        // A width of 960 points could also be 1080p at scale 2, so this makes sure the proposal
        // keeps the monitor's 4K pixels.
        EXPECT_EQ(match->modes.value(dp).pixelWidth, 3840);
        // It goes through and leaves the displays touching.
        EXPECT_TRUE(DisplayConfigurator::setDisplayModes(*services, match->modes, false));
        const DisplayID hdmi = id("HDMI-1");
        // QRectF::right() is x plus width, so equal values mean the edges meet with neither gap
        // nor overlap.
        EXPECT_EQ(services->bounds(hdmi).left(), services->bounds(dp).right());
    }
}

TEST_F(GnomeDisplays, ATransactionAppliesItsPlanForTheSessionOrPermanently)
{
    start(gnomeState(1, 2.0));
    if (IsSkipped())
        return;
    const DisplayID dp = id("DP-1"), hdmi = id("HDMI-1");

    // Below the 4K monitor, for the session.
    auto c = services->beginConfiguration();
    ASSERT_TRUE(c);
    // At scale 2 the 4K monitor is 1920x1080 points, so y = 1080 is its lower edge.
    EXPECT_EQ(c->configureOrigin(hdmi, 0, 1080), kDisplayErrorNone);
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);
    // A transaction is used up by complete(); later changes are rejected instead of being
    // collected for another apply.
    EXPECT_EQ(c->configureOrigin(hdmi, 0, 0), kDisplayErrorInvalidOperation);
    QJsonArray log = calls();
    ASSERT_EQ(log.size(), 1);
    // The whole layout is sent, with the unmoved monitor in it. The serial is that of the state
    // the plan was read from, and method 1 is the change for the session.
    EXPECT_EQ(log[0].toObject(), QJsonDocument::fromJson(R"({"serial": 1, "method": 1, "logical_monitors": [
        {"x": 0, "y": 0, "scale": 2.0, "transform": 0, "primary": true, "monitors": [["DP-1", "3840x2160@60.000"]]},
        {"x": 0, "y": 1080, "scale": 1.0, "transform": 0, "primary": false, "monitors": [["HDMI-1", "2560x1440@60.000"]]}]})")
                                     .object());
    EXPECT_EQ(services->bounds(hdmi), QRectF(0, 1080, 2560, 1440));

    // Left of it, at 1.75, permanently: the layout is moved to start at (0, 0)
    // and the 4K monitor stays the main one.
    c = services->beginConfiguration();
    // Mutter gets no negative coordinates: both monitors are shifted by 2560, so the one on the
    // left lands at 0 and the main one at 2560. The services still report positions relative to
    // the main display, hence -2560 in bounds() below.
    EXPECT_EQ(c->configureOrigin(hdmi, -2560, 0), kDisplayErrorNone);
    EXPECT_EQ(c->configureMode(dp, modeOf(dp, 3840, 1.75)), kDisplayErrorNone);
    EXPECT_EQ(c->complete(DisplayConfigureOption::Permanently), kDisplayErrorNone);
    log = calls();
    ASSERT_EQ(log.size(), 2);
    const QJsonObject second = log[1].toObject();
    EXPECT_EQ(second["serial"].toInt(), 2);
    EXPECT_EQ(second["method"].toInt(), 2);
    const QJsonArray logical = second["logical_monitors"].toArray();
    EXPECT_EQ(logical[0].toObject()["x"].toInt(), 2560);
    // Asked for as 1.75, the scale goes out as the exact value Mutter offers, which makes the
    // monitor 2192 points wide.
    EXPECT_DOUBLE_EQ(logical[0].toObject()["scale"].toDouble(), kScale175);
    EXPECT_TRUE(logical[0].toObject()["primary"].toBool());
    EXPECT_EQ(logical[1].toObject()["x"].toInt(), 0);
    // The permanent method has also stored the layout, which is what sets it apart from the
    // session change before.
    EXPECT_EQ(state()["stored"], state()["logical_monitors"]);
    EXPECT_EQ(services->bounds(hdmi), QRectF(-2560, 0, 2560, 1440));
    EXPECT_EQ(services->currentMode(dp)->width, 2192);

    // Cancelled, unknown, not offered: nothing is sent.
    c = services->beginConfiguration();
    EXPECT_EQ(c->configureOrigin(12345, 0, 0), kDisplayErrorIllegalArgument);
    DisplayMode foreign = modeOf(dp, 3840, 2.0);
    // A 4K mode belongs to the other monitor, and a mode is accepted only for a display that
    // offers it.
    EXPECT_EQ(c->configureMode(hdmi, foreign), kDisplayErrorIllegalArgument);
    // An origin far from the other monitor is accepted at this point, since setting an origin only
    // adds to the plan. Cancelling then throws the plan away and closes the transaction.
    EXPECT_EQ(c->configureOrigin(hdmi, 5000, 0), kDisplayErrorNone);
    c->cancel();
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorInvalidOperation);
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(GnomeDisplays, AStalePlanOrARefusalChangesNothingAndAPartialApplyIsRolledBack)
{
    start(gnomeState(2, 1.0));
    if (IsSkipped())
        return;
    const DisplayID hdmi = id("HDMI-1");
    const QJsonObject original = state();

    // Another client changed the layout after the plan began.
    auto c = services->beginConfiguration();
    QJsonObject moved = original;
    // The plan was begun with serial 1. With the service now at 5, the request is sent, which is
    // why one call is logged, but it is refused and the other client's layout stays.
    moved["serial"] = 5;
    control("SetState", {QString::fromUtf8(QJsonDocument(moved).toJson())});
    c->configureOrigin(hdmi, 0, 2160);
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorCannotComplete);
    EXPECT_EQ(calls().size(), 1);
    EXPECT_EQ(state(), moved);

    control("SetBehaviour", {QStringLiteral("refuse")});
    c = services->beginConfiguration();
    // The new transaction has read the current serial, so this time the refusal comes from the
    // service's set behaviour and not from a stale plan.
    c->configureOrigin(hdmi, 0, 2160);
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorCannotComplete);
    EXPECT_EQ(calls().size(), 2);
    EXPECT_EQ(state(), moved);

    // Applied, then failed: the old layout goes back with the new serial.
    control("SetBehaviour", {QStringLiteral("fail-after-apply")});
    c = services->beginConfiguration();
    c->configureOrigin(hdmi, 0, 2160);
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorCannotComplete);
    const QJsonArray log = calls();
    // The log counts from the start of the test: the stale plan, the refusal, the apply that
    // failed late and the rollback. The apply raised the serial from 5 to 6, so the rollback must
    // send 6; with 5 it would be refused as stale.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[3].toObject()["serial"].toInt(), 6);
    // Compares the monitors alone, because the serial has moved on even though the layout is back.
    EXPECT_EQ(state()["logical_monitors"], moved["logical_monitors"]);

    // A session that forbids changes opens no transaction.
    QJsonObject forbidden = state();
    forbidden["allowed"] = false;
    control("SetState", {QString::fromUtf8(QJsonDocument(forbidden).toJson())});
    DisplayError error = kDisplayErrorNone;
    // The reason comes back through the error argument, as there is no transaction object to ask.
    EXPECT_EQ(services->beginConfiguration(&error), nullptr);
    EXPECT_EQ(error, kDisplayErrorNotSupported);
}

namespace {

// Carries a mode from the services' type to the configurator's. The values are matched by
// position, so the order must follow the fields of ScreenMode.
ScreenMode screenMode(const DisplayMode& m)
{
    return {m.modeID, m.width, m.height, m.pixelWidth, m.pixelHeight, m.refreshRate};
}

} // namespace

TEST_F(GnomeDisplays, AScaleChangeOfTheLeftOrUpperDisplayKeepsItsNeighbourTouchingAndAligned)
{
    struct Case {
        const char* name;
        QJsonObject state;
        const char* changed;
        double scale;
        const char* neighbour;
        QRectF changedBounds, neighbourBounds; // afterwards, the main display at (0, 0)
    };
    const QJsonObject uhd = monitor("DP-1", "Dell", 3840, 2160, 597), qhd = monitor("HDMI-1", "LG", 2560, 1440, 553),
                      hd = monitor("DP-2", "Top", 1920, 1080, 527);
    // In the first two cases the centres line up: 180 + 1080 / 2 = 720 = 1440 / 2. At the new
    // height of 1233 the offset is 720 - 616.5 = 103.5, and both expected values take the half
    // downwards, to -104 and 103. In the stacked case the centre is 320 + 960 = 1280, so a width
    // of 1536 starts at 1280 - 768 = 512 and a height of 864 at -864.
    const QList<Case> cases{
        {"side by side, the left one main, the right one centred",
         mutterState(1, {uhd, qhd}, {logical(0, 180, 2.0, true, "DP-1"), logical(1920, 0, 1.0, false, "HDMI-1")}),
         "Dell", kScale175, "LG", QRectF(0, 0, 2192, 1233), QRectF(2192, -104, 2560, 1440)},
        {"side by side, the right one main",
         mutterState(1, {uhd, qhd}, {logical(0, 180, 2.0, false, "DP-1"), logical(1920, 0, 1.0, true, "HDMI-1")}),
         "Dell", kScale175, "LG", QRectF(-2192, 103, 2192, 1233), QRectF(0, 0, 2560, 1440)},
        {"stacked, the upper one centred above the main one",
         mutterState(1, {hd, qhd}, {logical(320, 0, 1.0, false, "DP-2"), logical(0, 1080, 1.0, true, "HDMI-1")}),
         "Top", 1.25, "LG", QRectF(512, -864, 1536, 864), QRectF(0, 0, 2560, 1440)},
    };
    start(cases[0].state);
    if (IsSkipped())
        return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setState(c.state);
        const DisplayID changed = id(c.changed), neighbour = id(c.neighbour);
        DisplayConfigurator::Modes modes;
        // Keeps the current pixel width, so that the scale is the single thing that changes.
        modes.insert(changed, screenMode(modeOf(changed, services->currentMode(changed)->pixelWidth, c.scale)));
        ASSERT_TRUE(DisplayConfigurator::setDisplayModes(*services, modes, false));
        services->activeDisplayList();
        EXPECT_EQ(services->bounds(changed), c.changedBounds);
        EXPECT_EQ(services->bounds(neighbour), c.neighbourBounds);
    }
}

TEST_F(GnomeDisplays, EveryOfferedScaleGivesMuttersPointSizeAndASliceOfTheScreensPixels)
{
    // 1080p, 1440p, 4K and 5K in a row, each tried at every scale Mutter offers it.
    start(mutterState(1,
                      {monitor("DP-1", "HD", 1920, 1080, 527), monitor("DP-2", "QHD", 2560, 1440, 597),
                       monitor("DP-3", "UHD", 3840, 2160, 597), monitor("DP-4", "5K", 5120, 2880, 597)},
                      {logical(0, 0, 1.0, true, "DP-1"), logical(1920, 0, 1.0, false, "DP-2"),
                       logical(4480, 0, 1.0, false, "DP-3"), logical(8320, 0, 1.0, false, "DP-4")}));
    if (IsSkipped())
        return;
    // The count of scales is part of the check, because the total number of calls at the end is
    // built from it.
    struct Monitor {
        const char* name;
        QSize pixels;
        int scales;
    };
    for (const Monitor& m : {Monitor{"HD", {1920, 1080}, 6}, Monitor{"QHD", {2560, 1440}, 9},
                             Monitor{"UHD", {3840, 2160}, 13}, Monitor{"5K", {5120, 2880}, 13}}) {
        SCOPED_TRACE(m.name);
        const DisplayID display = id(m.name);
        // The list is taken once, before the loop changes the monitor's scale. Each monitor is
        // left at its last mode, so the later ones are tested beside neighbours that are already
        // scaled.
        const QList<DisplayMode> modes = services->allModes(display);
        EXPECT_EQ(modes.size(), m.scales);
        for (const DisplayMode& mode : modes) {
            SCOPED_TRACE(mode.width);
            // Mutter places the neighbours by its own logical size and refuses a gap or an overlap.
            ASSERT_TRUE(DisplayConfigurator::setDisplayModes(*services, {{display, screenMode(mode)}}, false));
            // Reads the layout again through a backend of its own, so the frame comes from what
            // the service now reports and not from what the services remember.
            MutterBackend reader(connection);
            const QList<ScreenInfo> screens = screensFromCompositor(reader.readOutputs().value(), EdidLookup());
            const auto screen = std::find_if(screens.begin(), screens.end(),
                                             [&](const ScreenInfo& s) { return s.displayID == display; });
            ASSERT_NE(screen, screens.end());
            EXPECT_EQ(screen->frame.size(), QSizeF(mode.width, mode.height));
            EXPECT_EQ(screen->pixelSize, m.pixels);
            RenderSpec spec;
            spec.screenFrame = screen->frame;
            spec.deviceScale = screen->backingScaleFactor;
            spec.screenPixelSize = screen->pixelSize;
            // Points times scale need not give whole pixels, yet a slice has to come out at the
            // monitor's real size for each scale; one pixel less would leave a line uncovered.
            EXPECT_EQ(spec.slicePixelSize(), m.pixels);
        }
    }
    // Each monitor's first mode, at scale 1, is the one it has: nothing to send.
    EXPECT_EQ(calls().size(), 6 + 9 + 13 + 13 - 4);
}

TEST_F(GnomeDisplays, KeepStoresTheLayoutTheSessionChangeAlreadyMade)
{
    start(gnomeState(1, 2.0));
    if (IsSkipped())
        return;
    const DisplayID dp = id("DP-1");
    const DisplayConfigurator::Modes matched{{dp, screenMode(modeOf(dp, 3840, 1.75))}};
    ASSERT_TRUE(DisplayConfigurator::setDisplayModes(*services, matched, false));
    // The layout is already in place, but a permanent request is sent all the same. Leaving it out
    // as unchanged would mean the session's layout is never stored.
    ASSERT_TRUE(DisplayConfigurator::setDisplayModes(*services, matched, true));
    QJsonArray log = calls();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].toObject()["method"].toInt(), 2);
    // The first apply raised the serial, so the second has to carry 2 to be accepted.
    EXPECT_EQ(log[1].toObject()["serial"].toInt(), 2);
    EXPECT_EQ(log[1].toObject()["logical_monitors"], log[0].toObject()["logical_monitors"]);
    EXPECT_EQ(state()["stored"], state()["logical_monitors"]);

    // The arrangement test's Keep takes the same road.
    ASSERT_TRUE(DisplayConfigurator::setDisplayOrigins(*services, DisplayConfigurator::currentDisplayOrigins(*services), true));
    log = calls();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[2].toObject()["method"].toInt(), 2);
    EXPECT_EQ(log[2].toObject()["logical_monitors"], log[0].toObject()["logical_monitors"]);
}

TEST_F(GnomeDisplays, OneNudgeIsOneApplyOfExactlyTheStepAsked)
{
    start(gnomeState(1, 2.0));
    if (IsSkipped())
        return;
    const DisplayID hdmi = id("HDMI-1");
    struct Step {
        double dy;
        double y;
    };
    int applies = 0;
    // The steps build on one another: 0 + 1 = 1, 1 + 10 = 11, 11 - 1 = 10. The call count grows by
    // one for each, so a nudge may not be split into several applies.
    for (const Step& step : {Step{1, 1}, Step{10, 11}, Step{-1, 10}}) {
        SCOPED_TRACE(step.dy);
        EXPECT_TRUE(DisplayConfigurator::nudgeDisplay(*services, hdmi, 0, step.dy));
        EXPECT_EQ(calls().size(), ++applies);
        services->activeDisplayList();
        EXPECT_EQ(services->bounds(hdmi).topLeft(), QPointF(1920, step.y));
    }
}

TEST_F(GnomeDisplays, ThreeDisplaysInAnLStayTouchingWhenTheCornerOrAnEndChangesScale)
{
    // A 4K corner (main) at scale 1, a 1440p monitor on its right and one
    // below it, both at 1. Mutter refuses any gap or overlap itself.
    const QJsonObject l = mutterState(
        1, {monitor("DP-1", "Dell", 3840, 2160, 597), monitor("HDMI-1", "LG", 2560, 1440, 553),
            monitor("DP-2", "Below", 2560, 1440, 553)},
        {logical(0, 0, 1.0, true, "DP-1"), logical(3840, 0, 1.0, false, "HDMI-1"), logical(0, 2160, 1.0, false, "DP-2")});
    start(l);
    if (IsSkipped())
        return;
    struct Case {
        const char* changed;
        double scale;
        QRectF dell, right, below;
    };
    // At scale 2 the corner is 1920x1080, while the display below reaches to x = 2560. Left at y =
    // 0, the right one would cover it from y = 1080 to 1440, so it goes up by 1440 - 1080 = 360.
    // At 1.5 the corner is 2560x1440, the other two meet only at its tip, and nothing has to give
    // way.
    const QList<Case> cases{
        // The corner at 2 is narrower than the display below it and lower than
        // the one on its right: that one goes up along its edge.
        {"Dell", 2.0, QRectF(0, 0, 1920, 1080), QRectF(1920, -360, 2560, 1440), QRectF(0, 1080, 2560, 1440)},
        {"Dell", 1.5, QRectF(0, 0, 2560, 1440), QRectF(2560, 0, 2560, 1440), QRectF(0, 1440, 2560, 1440)},
        {"LG", 1.25, QRectF(0, 0, 3840, 2160), QRectF(3840, 0, 2048, 1152), QRectF(0, 2160, 2560, 1440)},
        {"Below", 1.25, QRectF(0, 0, 3840, 2160), QRectF(3840, 0, 2560, 1440), QRectF(0, 2160, 2048, 1152)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.changed << " at " << c.scale);
        // Each case starts from the full L again, so the results do not depend on the order of the
        // cases.
        setState(l);
        // The call log runs on through the cases, so each one is measured against the count before
        // it.
        const qsizetype before = calls().size();
        const DisplayID changed = id(c.changed);
        DisplayConfigurator::Modes modes;
        modes.insert(changed, screenMode(modeOf(changed, services->currentMode(changed)->pixelWidth, c.scale)));
        ASSERT_TRUE(DisplayConfigurator::setDisplayModes(*services, modes, false));
        EXPECT_EQ(calls().size(), before + 1);
        services->activeDisplayList();
        EXPECT_EQ(services->bounds(id("Dell")), c.dell);
        EXPECT_EQ(services->bounds(id("LG")), c.right);
        EXPECT_EQ(services->bounds(id("Below")), c.below);
    }
}

TEST_F(GnomeDisplays, WhenNoLayoutKeepsTheDisplaysTogetherMutterIsNotAsked)
{
    // A plus of 1080p monitors: the centre at 1.25 leaves no room for the one
    // on its right between the ones above and below it.
    QJsonArray monitors, logicals;
    // The first entry becomes the main display. At 1.25 it shrinks from 1920x1080 to 1536x864,
    // which is lower than the 1080 of its neighbours at the sides.
    const QList<std::pair<const char*, QPoint>> plus{
        {"Centre", {1920, 1080}}, {"West", {0, 1080}}, {"East", {3840, 1080}}, {"North", {1920, 0}}, {"South", {1920, 2160}}};
    for (qsizetype i = 0; i < plus.size(); ++i) {
        const QString connector = QStringLiteral("DP-%1").arg(i + 2);
        monitors.append(monitor(connector, plus[i].first, 1920, 1080, 527));
        logicals.append(logical(plus[i].second.x(), plus[i].second.y(), 1.0, i == 0, connector));
    }
    start(mutterState(1, monitors, logicals));
    if (IsSkipped())
        return;
    const DisplayID centre = id("Centre");
    DisplayError failure = kDisplayErrorNone;
    EXPECT_FALSE(DisplayConfigurator::setDisplayModes(
        *services, {{centre, screenMode(modeOf(centre, 1920, 1.25))}}, false, &failure));
    // The caller is given a reason of its own for this, distinct from a refusal by the compositor,
    // and the empty call log shows that the decision fell before anything was sent.
    EXPECT_EQ(failure, kDisplayErrorNoLayout);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(GnomeDisplays, ANudgeAcrossTheSharedEdgeIsNotSentAndTheDisplayStays)
{
    start(gnomeState(1, 2.0));
    if (IsSkipped())
        return;
    const DisplayID hdmi = id("HDMI-1");
    // Moving right by 1 or 10 opens a gap to the 4K monitor's edge at x = 1920, and moving left by
    // 1 overlaps it.
    for (const double dx : {1.0, -1.0, 10.0}) {
        SCOPED_TRACE(dx);
        EXPECT_FALSE(DisplayConfigurator::nudgeDisplay(*services, hdmi, dx, 0));
        services->activeDisplayList();
        EXPECT_EQ(services->bounds(hdmi).topLeft(), QPointF(1920, 0));
    }
    EXPECT_TRUE(calls().isEmpty()) << "Mutter would refuse each one";
}

TEST_F(GnomeDisplays, WithOneScaleForAllMonitorsOnlyThatScaleIsProposed)
{
    // GNOME on X11: physical layout, and every monitor at the same scale.
    const QJsonObject dp =
        monitor("DP-1", "Dell", 3840, 2160, 597,
                {QJsonObject{{"id", "1920x1080@60.000"}, {"width", 1920}, {"height", 1080}, {"refresh", 60.0}}});
    const QJsonObject hdmi = monitor("HDMI-1", "LG", 2560, 1440, 553);
    // Both monitors are at scale 2 in pixel coordinates, so the second starts at 3840 and not at
    // 1920.
    start(mutterState(2, {dp, hdmi}, {logical(0, 0, 2.0, true, "DP-1"), logical(3840, 0, 2.0, false, "HDMI-1")}, true));
    if (IsSkipped())
        return;
    const QList<ScalingDisplay> displays = DisplayConfigurator::scalingDisplays(*services, {});
    ASSERT_EQ(displays.size(), 2);
    for (const ScalingDisplay& d : displays)
        for (const ScreenMode& m : d.modes)
            EXPECT_EQ(m.pixelWidth, 2 * m.width) << d.name.toStdString();
    const QList<DisplayScaling::Option> options = DisplayScaling::options(displays);
    ASSERT_FALSE(options.isEmpty());
    // A proposal that is offered must also be accepted when applied, with the one-scale rule in
    // force.
    EXPECT_TRUE(DisplayConfigurator::setDisplayModes(*services, options.last().modes, false));
}

// ---- sway and KDE Plasma ----

namespace {

// Answers like the real program would, from a state the test can inspect.
class ScriptedRunner : public CommandRunner {
public:
    // Has to be set before the first run(), since calling an empty std::function throws. A test
    // may replace it halfway to change how the program behaves.
    std::function<Result(const QString&, const QStringList&)> answer;
    QList<QStringList> commands;
    Result run(const QString& program, const QStringList& arguments, int) override
    {
        // Recorded before the answer is computed, so commands that are refused show up in the list
        // too.
        commands.append(QStringList{program} + arguments);
        return answer(program, arguments);
    }
    bool sessionBusAnnounced() const override { return true; }
};

CommandRunner::Result ok(const QByteArray& out = {}) { return RecordingCommandRunner::ok(out); }

// swaymsg -t get_outputs -r of sway 1.7 with two outputs, the second at scale 1.5.
QJsonArray swayOutputs()
{
    // Refresh rates are in thousandths of a hertz here: 59951 becomes 59.951Hz in the commands
    // that the tests expect.
    const auto mode = [](int w, int h, int r) { return QJsonObject{{"width", w}, {"height", h}, {"refresh", r}}; };
    return QJsonArray{
        QJsonObject{{"name", "DP-1"}, {"make", "Dell Inc."}, {"model", "DELL U2720Q"}, {"serial", "ABC"},
                    {"active", true}, {"primary", false}, {"scale", 1.0}, {"transform", "normal"},
                    {"rect", QJsonObject{{"x", 0}, {"y", 0}, {"width", 2560}, {"height", 1440}}},
                    {"current_mode", mode(2560, 1440, 59951)},
                    {"modes", QJsonArray{mode(2560, 1440, 59951), mode(1920, 1080, 60000)}}},
        QJsonObject{{"name", "HEADLESS-2"}, {"make", "headless"}, {"model", "headless"}, {"serial", "Unknown"},
                    {"active", true}, {"scale", 1.5}, {"transform", "normal"},
                    {"rect", QJsonObject{{"x", 2560}, {"y", 0}, {"width", 1280}, {"height", 720}}},
                    {"current_mode", mode(1920, 1080, 60000)}, {"modes", QJsonArray()}},
        QJsonObject{{"name", "HDMI-A-1"}, {"active", false}, {"modes", QJsonArray()}}};
}

} // namespace

TEST(SwayDisplays, OutputsBecomeScreensAndDisplaysWithSwaysNames)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [](const QString&, const QStringList&) { return ok(QJsonDocument(swayOutputs()).toJson()); };
    // The screen list of an Xwayland client as of a Wayland one: sway's names and layout.
    PlatformScreenSource source(std::make_unique<SwayBackend>(runner));
    const QList<ScreenInfo> screens = source.screens();
    // The third output is not active, so it becomes neither a screen nor a display.
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].connectorName, "DP-1");
    EXPECT_EQ(screens[0].localizedName, "Dell Inc. DELL U2720Q");
    EXPECT_EQ(screens[1].connectorName, "HEADLESS-2");
    // The y value counts upwards from the main screen's bottom: both tops are at 0, so it is 1440
    // - 720 = 720.
    EXPECT_EQ(screens[1].frame, QRectF(2560, 720, 1280, 720));
    EXPECT_EQ(screens[1].pixelSize, QSize(1920, 1080));
    EXPECT_DOUBLE_EQ(screens[1].backingScaleFactor, 1.5);

    // The EDID path leads nowhere, so names come from sway's make and model and not from the
    // monitors of the machine running the test.
    CompositorDisplayServices services(std::make_unique<SwayBackend>(runner), drmEdidLookup("/nonexistent"));
    const QList<DisplayID> ids = services.activeDisplayList().value_or(QList<DisplayID>());
    // Two separate backends yield the same ids, so an id found in the screen list can be used with
    // the display services.
    EXPECT_EQ(ids, (QList<DisplayID>{screens[0].displayID, screens[1].displayID}));
    EXPECT_EQ(services.localizedName(ids[1]), "headless headless");
    // The headless output lists no modes: its current one, at the common scales.
    EXPECT_EQ(services.allModes(ids[1]).size(), 5);
    EXPECT_EQ(services.currentMode(ids[1])->width, 1280);
    // Two modes at five scales each.
    EXPECT_EQ(services.allModes(ids[0]).size(), 10);
}

TEST(SwayDisplays, ATransactionSetsEachChangedOutputAndUndoesAFailure)
{
    auto runner = std::make_shared<ScriptedRunner>();
    // Reports the same outputs whatever has been set. Each new transaction therefore starts from
    // the original layout, which is why the undo further down goes back to 0 and 2560 and not to
    // the positions set just before.
    runner->answer = [](const QString&, const QStringList& args) {
        if (args.first() == "-t")
            return ok(QJsonDocument(swayOutputs()).toJson());
        return ok("[ { \"success\": true } ]");
    };
    CompositorDisplayServices services(std::make_unique<SwayBackend>(runner), drmEdidLookup("/nonexistent"));
    const QList<DisplayID> ids = *services.activeDisplayList();

    runner->commands.clear();
    auto c = services.beginConfiguration();
    // A width of 1280 points ends exactly at the main output's left edge. The smallest coordinate
    // is moved to 0, so the main output goes to 1280 and gets a command too, although no one asked
    // for it to move.
    EXPECT_EQ(c->configureOrigin(ids[1], -1280, 0), kDisplayErrorNone);
    EXPECT_EQ(c->complete(DisplayConfigureOption::Permanently), kDisplayErrorNone);
    EXPECT_EQ(runner->commands, (QList<QStringList>{
                                    {"swaymsg", "-t", "get_outputs", "-r"},
                                    {"swaymsg", "output", "DP-1", "mode", "2560x1440@59.951Hz", "pos", "1280", "0", "scale", "1"},
                                    {"swaymsg", "output", "HEADLESS-2", "mode", "1920x1080@60.000Hz", "pos", "0", "0", "scale", "1.5"},
                                    {"swaymsg", "-t", "get_outputs", "-r"}, // read back
                                }));

    // DP-1 to 1080p at 1.25, then the second output refuses: DP-1 is put back.
    runner->commands.clear();
    c = services.beginConfiguration();
    DisplayMode scaled;
    // A width of 1536 points for 1920 pixels is scale 1.25.
    for (const DisplayMode& m : services.allModes(ids[0]))
        if (m.pixelWidth == 1920 && m.width == 1536)
            scaled = m;
    ASSERT_EQ(c->configureMode(ids[0], scaled), kDisplayErrorNone);
    // A mode the output does not offer is refused on the spot, but the transaction stays usable
    // and keeps the mode already set for the first output.
    DisplayMode small;
    EXPECT_EQ(c->configureMode(ids[1], small), kDisplayErrorIllegalArgument);
    EXPECT_EQ(c->configureOrigin(ids[1], 1536, 0), kDisplayErrorNone);
    // The capture copies the previous answer before the assignment replaces it, so all other
    // commands still go through it. value() gives an empty string where an argument is absent, so
    // short commands cannot break the comparison.
    runner->answer = [inner = runner->answer](const QString& p, const QStringList& args) {
        if (args.value(1) == "HEADLESS-2" && args.value(2) == "mode")
            return RecordingCommandRunner::failure(2, "Error: output refused");
        return inner(p, args);
    };
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorCannotComplete);
    // Leaves out the read at the start. The first output is changed, the second refuses, and then
    // both are sent their old mode, position and scale; the undo covers the refusing output as
    // well.
    EXPECT_EQ(runner->commands.mid(1), (QList<QStringList>{
                                           {"swaymsg", "output", "DP-1", "mode", "1920x1080@60.000Hz", "pos", "0", "0", "scale", "1.25"},
                                           {"swaymsg", "output", "HEADLESS-2", "mode", "1920x1080@60.000Hz", "pos", "1536", "0", "scale", "1.5"},
                                           {"swaymsg", "output", "DP-1", "mode", "2560x1440@59.951Hz", "pos", "0", "0", "scale", "1"},
                                           {"swaymsg", "output", "HEADLESS-2", "mode", "1920x1080@60.000Hz", "pos", "2560", "0", "scale", "1.5"},
                                       }));
}

TEST(SwayDisplays, FractionalScalesRoundEachSideAndANewScaleMovesTheNeighbour)
{
    // sway 1.7 divides in 32-bit floats and cuts: 1920x1080 at 1.75 is 1097x617.
    QJsonArray outputs = swayOutputs();
    QJsonObject headless = outputs[1].toObject();
    headless["scale"] = 1.75;
    // 1920 / 1.75 = 1097.14 and 1080 / 1.75 = 617.14, both cut to whole points.
    headless["rect"] = QJsonObject{{"x", 2560}, {"y", 0}, {"width", 1097}, {"height", 617}};
    outputs[1] = headless;
    auto runner = std::make_shared<ScriptedRunner>();
    // Holds the outputs by reference, so they must live as long as the runner is used.
    runner->answer = [&outputs](const QString&, const QStringList& args) {
        if (args.first() == "-t")
            return ok(QJsonDocument(outputs).toJson());
        return ok("[ { \"success\": true } ]");
    };
    PlatformScreenSource source(std::make_unique<SwayBackend>(runner));
    const QList<ScreenInfo> screens = source.screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[1].frame.size(), QSizeF(1097, 617));
    EXPECT_EQ(screens[1].pixelSize, QSize(1920, 1080));
    RenderSpec spec;
    spec.screenFrame = screens[1].frame;
    spec.deviceScale = screens[1].backingScaleFactor;
    spec.screenPixelSize = screens[1].pixelSize;
    // 1097 x 1.75 is only 1919.75 and 617 x 1.75 is 1079.75, so cutting instead of rounding would
    // lose a pixel on both sides.
    EXPECT_EQ(spec.slicePixelSize(), QSize(1920, 1080));

    CompositorDisplayServices services(std::make_unique<SwayBackend>(runner), drmEdidLookup("/nonexistent"));
    const QList<DisplayID> ids = *services.activeDisplayList();
    EXPECT_EQ(services.currentMode(ids[1])->width, 1097);
    EXPECT_EQ(services.currentMode(ids[1])->height, 617);

    // DP-1 to 1.25 (2048 wide): the output on its right moves with the edge.
    DisplayMode scaled;
    for (const DisplayMode& m : services.allModes(ids[0]))
        if (m.pixelWidth == 2560 && m.width == 2048)
            scaled = m;
    runner->commands.clear();
    ASSERT_TRUE(DisplayConfigurator::setDisplayModes(services, {{ids[0], screenMode(scaled)}}, false));
    // Skips the read at the start and takes the two changes. The neighbour's new x is the first
    // output's new width, 2560 / 1.25 = 2048.
    EXPECT_EQ(runner->commands.mid(1, 2),
              (QList<QStringList>{
                  {"swaymsg", "output", "DP-1", "mode", "2560x1440@59.951Hz", "pos", "0", "0", "scale", "1.25"},
                  {"swaymsg", "output", "HEADLESS-2", "mode", "1920x1080@60.000Hz", "pos", "2048", "0", "scale", "1.75"},
              }));
}

namespace {

// kscreen-doctor over a JSON state like `kscreen-doctor -j` prints it.
class FakeKScreen {
public:
    // Builds an internal panel at scale 2, a monitor on its right and an unconnected output. The
    // answer function captures this, so the object has to stay where it is and outlive the
    // services that use its runner.
    FakeKScreen()
    {
        const auto mode = [](const char* id, int w, int h, double r) {
            return QJsonObject{{"id", id}, {"name", QString("%1x%2@%3").arg(w).arg(h).arg(r)}, {"refreshRate", r},
                               {"size", QJsonObject{{"width", w}, {"height", h}}}};
        };
        outputs = QJsonArray{
            QJsonObject{{"id", 1}, {"name", "eDP-1"}, {"connected", true}, {"enabled", true}, {"primary", true},
                        {"type", 7}, {"pos", QJsonObject{{"x", 0}, {"y", 0}}}, {"scale", 2.0}, {"rotation", 1},
                        {"currentModeId", "0"}, {"replicationSource", 0},
                        {"sizeMM", QJsonObject{{"width", 344}, {"height", 194}}},
                        {"modes", QJsonArray{mode("0", 3840, 2160, 60), mode("1", 1920, 1080, 60)}}},
            QJsonObject{{"id", 2}, {"name", "DP-2"}, {"connected", true}, {"enabled", true}, {"primary", false},
                        {"type", 14}, {"pos", QJsonObject{{"x", 1920}, {"y", 0}}}, {"scale", 1.0}, {"rotation", 1},
                        {"currentModeId", "5"}, {"replicationSource", 0},
                        {"sizeMM", QJsonObject{{"width", 597}, {"height", 336}}},
                        {"modes", QJsonArray{mode("5", 2560, 1440, 59.95)}}},
            QJsonObject{{"id", 3}, {"name", "HDMI-1"}, {"connected", false}, {"enabled", false}}};
        runner->answer = [this](const QString&, const QStringList& args) {
            // Exactly -j prints the state. In other calls each argument is one change, and success
            // is reported even when ignoreChanges keeps the changes from being made.
            if (args == QStringList{"-j"})
                return ok(QJsonDocument(QJsonObject{{"outputs", outputs}}).toJson());
            if (!ignoreChanges)
                for (const QString& a : args)
                    change(a.split('.'));
            return ok();
        };
    }
    // Takes one argument split at its dots, such as output, eDP-1, scale, 1, 5. Outputs with
    // another name are passed over.
    void change(const QStringList& parts)
    {
        for (qsizetype i = 0; i < outputs.size(); ++i) {
            QJsonObject o = outputs[i].toObject();
            if (o["name"].toString() != parts.value(1))
                continue;
            // Position holds both numbers in one part, split at the comma. A scale such as 1.5 was
            // itself cut at its dot, so its parts are joined again. The object is a copy and has
            // to be written back below.
            if (parts.value(2) == "position")
                o["pos"] = QJsonObject{{"x", parts.value(3).section(',', 0, 0).toInt()},
                                       {"y", parts.value(3).section(',', 1).toInt()}};
            else if (parts.value(2) == "mode")
                o["currentModeId"] = parts.value(3);
            else if (parts.value(2) == "scale")
                o["scale"] = parts.mid(3).join('.').toDouble();
            outputs[i] = o;
        }
    }
    QJsonArray outputs;
    bool ignoreChanges = false;
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
};

} // namespace

TEST(KdeDisplays, OutputsModesAndTransactionsThroughKScreenDoctor)
{
    FakeKScreen kscreen;
    CompositorDisplayServices services(std::make_unique<KScreenBackend>(kscreen.runner, true), drmEdidLookup("/nonexistent"));
    const QList<DisplayID> ids = services.activeDisplayList().value_or(QList<DisplayID>());
    // The unconnected output is left out.
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(services.isBuiltin(ids[0]));
    EXPECT_EQ(services.localizedName(ids[0]), "Built-in Display");
    EXPECT_EQ(services.bounds(ids[0]), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(services.bounds(ids[1]), QRectF(1920, 0, 2560, 1440));
    EXPECT_EQ(services.physicalSizeMM(ids[1]), QSizeF(597, 336));
    EXPECT_EQ(services.currentMode(ids[0])->pixelWidth, 3840);
    // Two modes at five scales each, as in the sway test.
    EXPECT_EQ(services.allModes(ids[0]).size(), 10);

    // The panel at 1.5 and the monitor above it: one kscreen-doctor call.
    DisplayMode panel;
    // A width of 2560 points for 3840 pixels is scale 1.5, which makes the panel 1440 points high.
    for (const DisplayMode& m : services.allModes(ids[0]))
        if (m.pixelWidth == 3840 && m.width == 2560)
            panel = m;
    kscreen.runner->commands.clear();
    auto c = services.beginConfiguration();
    EXPECT_EQ(c->configureMode(ids[0], panel), kDisplayErrorNone);
    // The bottom of a 1440 high monitor at -1440 meets the panel's top at 0. In the command both
    // are moved down by 1440, which puts the monitor at 0 and the panel at 1440.
    EXPECT_EQ(c->configureOrigin(ids[1], 0, -1440), kDisplayErrorNone);
    EXPECT_EQ(c->complete(DisplayConfigureOption::Permanently), kDisplayErrorNone);
    ASSERT_EQ(kscreen.runner->commands.size(), 4); // read, change, check, read back
    // Beyond the positions only what differs is sent: the panel gets a scale, but no mode, since
    // its mode id stays the same.
    EXPECT_EQ(kscreen.runner->commands[1], (QStringList{"kscreen-doctor", "output.eDP-1.position.0,1440",
                                                        "output.eDP-1.scale.1.5", "output.DP-2.position.0,0"}));
    services.activeDisplayList();
    EXPECT_EQ(services.bounds(ids[1]), QRectF(0, -1440, 2560, 1440));
    EXPECT_EQ(services.bounds(ids[0]).size(), QSizeF(2560, 1440));

    // kscreen-doctor says yes, but the layout did not take: put back, failure.
    kscreen.ignoreChanges = true;
    kscreen.runner->commands.clear();
    c = services.beginConfiguration();
    c->configureOrigin(ids[1], 2560, 0);
    // The exit status alone does not count: the layout read after the change is compared with the
    // plan, and a difference ends in failure.
    EXPECT_EQ(c->complete(DisplayConfigureOption::ForSession), kDisplayErrorCannotComplete);
    ASSERT_EQ(kscreen.runner->commands.size(), 4);
    EXPECT_EQ(kscreen.runner->commands[1],
              (QStringList{"kscreen-doctor", "output.eDP-1.position.0,0", "output.DP-2.position.2560,0"}));
    // The fourth call restores the positions of the previous transaction, not those the test began
    // with.
    EXPECT_EQ(kscreen.runner->commands[3],
              (QStringList{"kscreen-doctor", "output.eDP-1.position.0,1440", "output.DP-2.position.0,0"}));
}

TEST(PixelRounding, ScreensAndSlicesShareOneRule)
{
    struct Case {
        double points, scale;
        int pixels;
    };
    // The exact half, 100.5, goes down to 100. A value that is not a number or does not fit an int
    // gives 0 instead of an undefined conversion.
    for (const Case& c : {Case{1707, 2560.0 / 1707, 2560}, Case{100.5, 1, 100}, Case{1280, 1.5, 1920},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1, 0}, Case{1e300, 1, 0}}) {
        EXPECT_EQ(pixelsForPoints(c.points, c.scale), c.pixels) << c.points;
        RenderSpec spec;
        spec.screenFrame = QRectF(0, 0, c.points, 10);
        spec.deviceScale = c.scale;
        // The slice must agree with pixelsForPoints() for the same input, so that a picture and
        // its screen never differ by a pixel.
        EXPECT_EQ(spec.slicePixelSize().width(), c.pixels);
    }
}

TEST(KdeDisplays, AScaleChangeMovesTheNeighbourWithItsEdge)
{
    // KWin rounds: 3840x2160 at 1.75 is 2194x1234.
    FakeKScreen kscreen;
    CompositorDisplayServices services(std::make_unique<KScreenBackend>(kscreen.runner, true), drmEdidLookup("/nonexistent"));
    const QList<DisplayID> ids = services.activeDisplayList().value_or(QList<DisplayID>());
    ASSERT_EQ(ids.size(), 2);
    DisplayMode scaled;
    // 3840 / 1.75 = 2194.29 and 2160 / 1.75 = 1234.29. The same scale gives 2192x1233 under
    // Mutter, so the point size has to follow the compositor in use.
    for (const DisplayMode& m : services.allModes(ids[0]))
        if (m.pixelWidth == 3840 && m.width == 2194)
            scaled = m;
    ASSERT_EQ(scaled.height, 1234);
    kscreen.runner->commands.clear();
    ASSERT_TRUE(DisplayConfigurator::setDisplayModes(services, {{ids[0], screenMode(scaled)}}, false));
    ASSERT_GE(kscreen.runner->commands.size(), 2);
    // The monitor moves from 1920 to 2194, the panel's new right edge, in the same call that
    // changes the scale, so there is no second step with an overlap.
    EXPECT_EQ(kscreen.runner->commands[1], (QStringList{"kscreen-doctor", "output.eDP-1.position.0,0",
                                                        "output.eDP-1.scale.1.75", "output.DP-2.position.2194,0"}));
    EXPECT_EQ(services.bounds(ids[0]), QRectF(0, 0, 2194, 1234));
    EXPECT_EQ(services.bounds(ids[1]), QRectF(2194, 0, 2560, 1440));
}

TEST(KdeDisplays, ANudgeThatCutsADisplayOffOrLaysItOverAnotherIsNotSent)
{
    // The panel (1920x1080 points), the 1440p monitor on its right and a
    // third 1080p one below the panel. KWin takes any layout, so the rule is
    // Lunessa's own.
    FakeKScreen kscreen;
    // Copies the panel's entry to get its mode list, then makes it an external 1080p monitor at
    // scale 1. It takes the place of the unconnected output, and it has to be in before the
    // services read the list.
    QJsonObject below = kscreen.outputs[0].toObject();
    below["id"] = 3;
    below["name"] = "HDMI-1";
    below["type"] = 11;
    below["primary"] = false;
    below["scale"] = 1.0;
    below["currentModeId"] = "1";
    below["pos"] = QJsonObject{{"x", 0}, {"y", 1080}};
    kscreen.outputs[2] = below;
    CompositorDisplayServices services(std::make_unique<KScreenBackend>(kscreen.runner, true), drmEdidLookup("/nonexistent"));
    const QList<DisplayID> ids = services.activeDisplayList().value_or(QList<DisplayID>());
    ASSERT_EQ(ids.size(), 3);
    const DisplayID right = ids[1], lower = ids[2];
    ASSERT_EQ(services.bounds(lower), QRectF(0, 1080, 1920, 1080));
    struct Step {
        const char* name;
        DisplayID display;
        double dx, dy;
        bool moves;
        QPointF at;
    };
    // Positions carry over from step to step. After the third the right monitor is at y = 1,
    // reaching down to 1441, so the lower one, which starts at 1080, would cover a strip one point
    // wide if it moved right by 1. Moved left by 10 it still shares 1910 points of the panel's
    // lower edge.
    const QList<Step> steps{
        {"right, away from the panel: a gap", right, 1, 0, false, {1920, 0}},
        {"left, into the panel", right, -10, 0, false, {1920, 0}},
        {"down along the panel's edge", right, 0, 1, true, {1920, 1}},
        {"the lower one right: still under the panel, but into the monitor", lower, 1, 0, false, {0, 1080}},
        {"the lower one left along the panel's edge", lower, -10, 0, true, {-10, 1080}},
        {"the lower one down: a gap", lower, 0, 1, false, {-10, 1080}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        kscreen.runner->commands.clear();
        EXPECT_EQ(DisplayConfigurator::nudgeDisplay(services, step.display, step.dx, step.dy), step.moves);
        // A refused step must leave the display where the last accepted one put it, as with -10 in
        // the final step.
        EXPECT_EQ(services.bounds(step.display).topLeft(), step.at);
        // Reading the state is allowed in a refused step, so any command other than the plain read
        // counts as sent.
        const bool sent = std::any_of(kscreen.runner->commands.begin(), kscreen.runner->commands.end(),
                                      [](const QStringList& c) { return c != QStringList{"kscreen-doctor", "-j"}; });
        EXPECT_EQ(sent, step.moves);
    }
}
