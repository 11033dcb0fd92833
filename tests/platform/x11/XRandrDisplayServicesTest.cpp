/*
 * Checks display listing, transactions and change signals against a private Xvfb server, with
 * xrandr and separate connections as a second opinion on what the server holds. A transaction goes
 * from beginConfiguration() through configureOrigin() or configureMode() to complete() or
 * cancel(), and the tests then read the result back. Display services give bounds with y downwards
 * from the main display's top left corner, while ScreenInfo frames have y upwards from its bottom.
 * Tests that need another Qt platform start this program again through runChild(), which passes
 * the setup in environment variables and selects one disabled test by name.
 */
#include "platform/screens/DisplayIds.h"
#include "platform/session/PlatformDisplayServices.h"
#include "platform/session/PlatformScreenSource.h"
#include "platform/x11/RandrPlan.h"
#include "platform/x11/RandrSnapshot.h"
#include "platform/screens/ScreenListDisplayServices.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XRandrDisplayServices.h"
#include "support/XvfbServer.h"
#include "support/TestEdid.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace lunessa;
using lunessa::test::XvfbServer;

namespace {

const QByteArray kEdid = lunessa::test::makeEdid(0x32AE, 0x2701, 123456, "LUNA VIEW 27");
const DisplayIdentity kIdentity{0x32AE, 0x2701, 123456};
// The three numbers of kIdentity in decimal, joined by hyphens: 0x32AE is 12974 and 0x2701 is
// 9985. The three constants must change together, or the ID and identity checks no longer match
// the EDID.
const QString kKey = QStringLiteral("12974-9985-123456");

class XRandrSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // A machine without a working Xvfb skips these tests instead of failing them. The screen
        // holds three 1920x1080 monitors side by side and has 360 rows to spare, so one moved down
        // by 100 still fits.
        if (!server.start(QSize(5760, 1440), &why))
            GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
        ASSERT_TRUE(server.setOutputEdid(QStringLiteral("screen"), kEdid, &why)) << why.toStdString();
    }

    // LEFT owns Xvfb's only output (and so its EDID); MID and RIGHT have none.
    void setThreeMonitors()
    {
        QString why;
        // MID has half the millimetres of its neighbours at the same pixel size, so a physical
        // size taken from another monitor cannot pass for its own.
        ASSERT_TRUE(server.setMonitors({{QStringLiteral("LEFT"), QRect(0, 0, 1920, 1080), QSize(509, 286)},
                                        {QStringLiteral("MID"), QRect(1920, 0, 1920, 1080), QSize(254, 143)},
                                        {QStringLiteral("RIGHT"), QRect(3840, 0, 1920, 1080), QSize(509, 286)}},
                                       &why))
            << why.toStdString();
    }

    // A 1920x1080 mode ("1920x1080_t") that Xvfb's output offers besides its own.
    void offer1080Mode()
    {
        // A failed ASSERT returns from this helper but not from the test, so callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE. The mode line gives 148.50 MHz / (2200 x 1125) = 60 Hz, the
        // rate the mode switch test expects.
        QString why;
        ASSERT_TRUE(server.addMode(QStringLiteral("1920x1080_t"),
                                   QStringLiteral("148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync"),
                                   QStringLiteral("screen"), &why))
            << why.toStdString();
    }

    QByteArray listMonitors() const
    {
        // The exit code is dropped: callers search the text for a monitor's entry and print it
        // when the entry is missing.
        QByteArray out;
        server.run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &out);
        return out;
    }

    std::optional<RandrSnapshot> snapshot() const
    {
        // A new connection for each call means the state comes from the server and not from the
        // services object under test. Comparing two snapshots is how the tests show that nothing
        // changed.
        X11Connection connection(server.display());
        return RandrSnapshot::read(connection.display());
    }

    // GoogleTest builds a new fixture for every test, so monitors, modes and positions set in one
    // test do not reach the next.
    XvfbServer server;
};

const RandrSnapshot::Mode* modeNamed(const RandrSnapshot& s, const QString& name)
{
    // The result points into s.modes, so the snapshot must outlive it and keep its mode list
    // unchanged. An unknown name gives null.
    for (const auto& m : s.modes)
        if (m.name == name)
            return &m;
    return nullptr;
}

} // namespace

TEST_F(XRandrSession, ListsMonitorsWithKeysNamesAndPixelRectangles)
{
    setThreeMonitors();
    XRandrDisplayServices services(server.display());
    const auto ids = services.activeDisplayList();
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 3);
    const DisplayID left = (*ids)[0], mid = (*ids)[1], right = (*ids)[2];

    // LEFT owns the output, so its ID is the hash of the EDID key and not of the name "LEFT".
    EXPECT_EQ(left, displayIdHash(kKey));
    EXPECT_EQ(mid, displayIdHash(QStringLiteral("MID"))); // no EDID: the connector (monitor) name
    EXPECT_EQ(services.identity(left), kIdentity);
    // Without an EDID the identity is the default value, so it cannot tell MID from RIGHT; their
    // IDs come from the monitor names instead.
    EXPECT_EQ(services.identity(mid), DisplayIdentity{});
    EXPECT_EQ(services.localizedName(left), QStringLiteral("LUNA VIEW 27"));
    EXPECT_EQ(services.localizedName(right), QStringLiteral("RIGHT"));
    EXPECT_EQ(services.bounds(left), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(services.bounds(mid), QRectF(1920, 0, 1920, 1080));
    EXPECT_EQ(services.bounds(right), QRectF(3840, 0, 1920, 1080));
    EXPECT_EQ(services.physicalSizeMM(mid), QSizeF(254, 143));
    // Zero means that the display mirrors no other.
    EXPECT_EQ(services.mirrorsDisplay(mid), 0u);
    EXPECT_FALSE(services.isBuiltin(left));
    // Monitors set up by hand have no mode of their own.
    EXPECT_FALSE(services.currentMode(mid));

    // Backend and server are given explicitly because this process runs on Qt's offscreen
    // platform, where a default source does not use RandR.
    PlatformScreenSource source(PlatformScreenSource::Backend::RandR, server.display());
    ASSERT_TRUE(source.usesRandr());
    const QList<ScreenInfo> screens = source.screens();
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(screens[0].displayID, left);
    EXPECT_EQ(screens[1].displayID, mid);
    // The connector is the output's name, "screen", although the monitor on it is called LEFT.
    EXPECT_EQ(screens[0].connectorName, QStringLiteral("screen"));
    EXPECT_EQ(screens[0].edid, kEdid);
    EXPECT_EQ(screens[0].localizedName, services.localizedName(left));
    EXPECT_EQ(screens[2].frame, QRectF(3840, 0, 1920, 1080));
    EXPECT_EQ(screens[2].nativeRect, QRect(3840, 0, 1920, 1080));
    EXPECT_EQ(screens[2].pixelSize, QSize(1920, 1080));
    EXPECT_EQ(screens[2].backingScaleFactor, 1.0);
}

TEST_F(XRandrSession, MovesAnOriginForTheSessionAndCancelSendsNothing)
{
    setThreeMonitors();
    XRandrDisplayServices services(server.display());
    const QList<DisplayID> ids = services.activeDisplayList().value();
    ASSERT_EQ(ids.size(), 3);
    const DisplayID mid = ids[1], right = ids[2];

    // Starts at a value other than kDisplayErrorNone, so the check below proves that success is
    // written to it as well.
    DisplayError error = -1;
    auto config = services.beginConfiguration(&error);
    ASSERT_TRUE(config);
    EXPECT_EQ(error, kDisplayErrorNone);
    EXPECT_EQ(config->configureOrigin(mid, 1920, 100), kDisplayErrorNone);
    EXPECT_EQ(config->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);
    // complete() ends the transaction; later calls on it are refused, and a further change needs a
    // new beginConfiguration().
    EXPECT_EQ(config->configureOrigin(mid, 0, 0), kDisplayErrorInvalidOperation);

    // A second services object has no memory of the transaction, so the new position it reports
    // was read from the server.
    XRandrDisplayServices fresh(server.display());
    ASSERT_EQ(fresh.activeDisplayList().value(), ids); // IDs do not depend on positions
    EXPECT_EQ(fresh.bounds(mid), QRectF(1920, 100, 1920, 1080));
    // xrandr prints pixels/millimetres for both sides and then the offset, so this also shows that
    // the move kept the 254x143 mm size.
    EXPECT_TRUE(listMonitors().contains("MID 1920/254x1080/143+1920+100")) << listMonitors().constData();
    PlatformScreenSource source(PlatformScreenSource::Backend::RandR, server.display());
    // MID's top is 100 below the main display's top, so its bottom edge is at 1080 - (100 + 1080)
    // = -100.
    EXPECT_EQ(source.screens()[1].frame, QRectF(1920, -100, 1920, 1080)); // y up from the main display's bottom

    // A cancelled transaction sends nothing; a dropped one neither.
    const auto before = snapshot();
    config = services.beginConfiguration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->configureOrigin(right, 0, 500), kDisplayErrorNone);
    config->cancel();
    // A cancelled transaction is as finished as a completed one: complete() reports an error and
    // does not send the origin stored before.
    EXPECT_EQ(config->complete(DisplayConfigureOption::ForSession), kDisplayErrorInvalidOperation);
    config = services.beginConfiguration();
    config->configureOrigin(right, 0, 500);
    // Destroys the transaction without complete() or cancel(), with a move still pending in it.
    config.reset();
    EXPECT_EQ(snapshot(), before);

    // "Permanently" on X11 is this session too, and reports success.
    config = services.beginConfiguration();
    EXPECT_EQ(config->configureOrigin(mid, 1920, 0), kDisplayErrorNone);
    EXPECT_EQ(config->complete(DisplayConfigureOption::Permanently), kDisplayErrorNone);
    EXPECT_TRUE(listMonitors().contains("MID 1920/254x1080/143+1920+0")) << listMonitors().constData();
}

TEST_F(XRandrSession, ADisplayPlacedAtTheOriginBecomesTheMainDisplay)
{
    setThreeMonitors();
    XRandrDisplayServices services(server.display());
    const QList<DisplayID> ids = services.activeDisplayList().value();
    ASSERT_EQ(ids.size(), 3);
    const DisplayID left = ids[0], mid = ids[1], right = ids[2];

    // Swap LEFT and MID: MID goes to (0, 0) and takes the main display's role.
    auto config = services.beginConfiguration();
    ASSERT_TRUE(config);
    // After this call MID and LEFT both stand at (0, 0). The transaction accepts that, since the
    // next call moves LEFT away before complete() is reached.
    ASSERT_EQ(config->configureOrigin(mid, 0, 0), kDisplayErrorNone);
    ASSERT_EQ(config->configureOrigin(left, 1920, 0), kDisplayErrorNone);
    ASSERT_EQ(config->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);

    // The main display comes first in the list, so the order changes with the role while the IDs
    // stay the same. The services object that made the change sees it at once.
    EXPECT_EQ(services.activeDisplayList().value(), (QList<DisplayID>{mid, left, right}));
    EXPECT_EQ(services.bounds(mid), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(services.bounds(left), QRectF(1920, 0, 1920, 1080));
    const QByteArray monitors = listMonitors();
    // The asterisk is xrandr's mark for the primary monitor.
    EXPECT_TRUE(monitors.contains("*MID 1920/254x1080/143+0+0")) << monitors.constData();
    EXPECT_TRUE(monitors.contains("LEFT 1920/509x1080/286+1920+0")) << monitors.constData();

    // Moving the main display elsewhere moves it on the root window; seen
    // from it, the others moved the other way.
    config = services.beginConfiguration();
    ASSERT_EQ(config->configureOrigin(mid, 0, 100), kDisplayErrorNone);
    ASSERT_EQ(config->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);
    EXPECT_EQ(services.bounds(mid), QRectF(0, 0, 1920, 1080));
    // RIGHT stays at y = 0 on the root window while MID goes to 100, so relative to MID it is at 0
    // - 100 = -100. MID's own bounds stay at (0, 0), as bounds are measured from the main display.
    EXPECT_EQ(services.bounds(right), QRectF(3840, -100, 1920, 1080));
}

TEST_F(XRandrSession, SwitchesModesThroughTheCrtc)
{
    // Without monitors of our own the server's automatic monitor follows the
    // output's CRTC, as on real hardware.
    ASSERT_NO_FATAL_FAILURE(offer1080Mode());
    XRandrDisplayServices services(server.display());
    const QList<DisplayID> ids = services.activeDisplayList().value();
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0], displayIdHash(kKey));
    const QList<DisplayMode> modes = services.allModes(ids[0]);
    ASSERT_EQ(modes.size(), 2);
    // The output's own mode spans the whole screen the server was started with.
    EXPECT_EQ(services.currentMode(ids[0])->width, 5760);
    // The mode is looked up by width because the server hands out mode IDs at run time; 1920 is
    // unique among the two modes.
    const auto small = std::find_if(modes.begin(), modes.end(), [](const DisplayMode& m) { return m.width == 1920; });
    ASSERT_NE(small, modes.end());
    EXPECT_NEAR(small->refreshRate, 60.0, 0.01);

    auto config = services.beginConfiguration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->configureMode(ids[0], *small), kDisplayErrorNone);
    EXPECT_EQ(config->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);
    EXPECT_EQ(services.bounds(ids[0]), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(services.currentMode(ids[0])->modeID, small->modeID);
    EXPECT_EQ(snapshot()->screenSize, QSize(1920, 1080)); // the root window follows
}

TEST_F(XRandrSession, AFailedTransactionLeavesTheConfigurationUnchanged)
{
    QString why;
    ASSERT_NO_FATAL_FAILURE(offer1080Mode());
    // Known to the server, not offered by the output.
    ASSERT_TRUE(server.addMode(QStringLiteral("1280x720_x"),
                               QStringLiteral("74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync"), QString(), &why))
        << why.toStdString();
    // Puts the output on the offered mode and shrinks the screen to fit it, so the hand-made plan
    // below has a real resize to 3000x1080 to undo.
    ASSERT_EQ(server.run(QStringLiteral("xrandr"), {QStringLiteral("--fb"), QStringLiteral("1920x1080"), QStringLiteral("--output"),
                                                    QStringLiteral("screen"), QStringLiteral("--mode"), QStringLiteral("1920x1080_t")}),
              0);
    const std::optional<RandrSnapshot> before = snapshot();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->screenSize, QSize(1920, 1080));
    // Points into *before, which therefore stays const and alive to the end of the test.
    const RandrSnapshot::Mode* notOffered = modeNamed(*before, QStringLiteral("1280x720_x"));
    ASSERT_TRUE(notOffered);

    // Through the interface the mode is refused before anything is sent.
    XRandrDisplayServices services(server.display());
    const DisplayID id = services.activeDisplayList().value().value(0);
    auto config = services.beginConfiguration();
    DisplayMode mode;
    // The ID is the one field filled in. It exists on the server, so the refusal below rests on
    // the output not offering it.
    mode.modeID = qint32(notOffered->id);
    EXPECT_EQ(config->configureMode(id, mode), kDisplayErrorIllegalArgument);
    // Bad origins are refused in the call itself, not at complete(). 40000 does not fit the signed
    // 16-bit positions of the X protocol, which end at 32767, and 12345 is not a listed display.
    EXPECT_EQ(config->configureOrigin(id, 40000, 0), kDisplayErrorIllegalArgument);
    EXPECT_EQ(config->configureOrigin(12345, 0, 0), kDisplayErrorIllegalArgument);
    config->cancel();
    EXPECT_EQ(snapshot(), before);

    // Sent anyway, the server refuses it after the screen was already resized:
    // everything is put back.
    RandrPlan plan;
    // Filling in the plan by hand bypasses the checks of the transaction, so the bad mode gets as
    // far as the server.
    plan.screenSize = QSize(3000, 1080);
    plan.screenSizeMM = QSize(794, 286);
    // A copy of the live CRTC keeps its ID and outputs; just the rectangle and the mode differ
    // from the current state.
    RandrSnapshot::Crtc crtc = before->crtcs.first();
    // The rectangle fits the new screen, 100 + 1280 = 1380 of 3000 pixels, so the refusal comes
    // from the mode and not from the position.
    crtc.rect = QRect(100, 0, 1280, 720);
    crtc.mode = notOffered->id;
    plan.crtcs = {crtc};
    X11Connection connection(server.display());
    EXPECT_FALSE(applyRandrPlan(connection.display(), *before, plan, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("refused"))) << why.toStdString();
    EXPECT_EQ(snapshot(), before);

    // A plan made against a configuration that has changed since is not sent.
    RandrSnapshot stale = *before;
    // A different size in millimetres is enough to make the snapshot stale; every other field
    // still matches the server.
    stale.screenSizeMM = QSize(1, 1);
    // Without the refused CRTC the plan is a plain resize, so the mode cannot be what stops it
    // this time.
    plan.crtcs.clear();
    plan.screenSize = QSize(2000, 1080);
    EXPECT_FALSE(applyRandrPlan(connection.display(), stale, plan, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("changed"))) << why.toStdString();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(XRandrSession, AWaylandSessionRefusesConfiguration)
{
    XRandrDisplayServices services(server.display(), /*configurable=*/false);
    // Such a session can still list its displays; just changing them is ruled out.
    EXPECT_EQ(services.activeDisplayList().value_or(QList<DisplayID>()).size(), 1);
    DisplayError error = kDisplayErrorNone;
    EXPECT_EQ(services.beginConfiguration(&error), nullptr);
    EXPECT_EQ(error, kDisplayErrorNotSupported);
}

TEST(PlatformDisplayServices, OffscreenSessionsListScreensButRefuseChanges)
{
    // The default source chooses its backend from the running platform, so the checks below hold
    // for an offscreen application alone.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    PlatformScreenSource screens;
    EXPECT_FALSE(screens.usesRandr());
    const auto services = createPlatformDisplayServices(screens);
    ASSERT_TRUE(services);
    const QList<ScreenInfo> list = screens.screens();
    ASSERT_FALSE(list.isEmpty());
    // Services and source must agree on the first display, which is the main one and therefore has
    // its corner at (0, 0).
    EXPECT_EQ(services->activeDisplayList().value().value(0), list.first().displayID);
    EXPECT_EQ(services->bounds(list.first().displayID).topLeft(), QPointF(0, 0));
    DisplayError error = kDisplayErrorNone;
    EXPECT_EQ(services->beginConfiguration(&error), nullptr);
    EXPECT_EQ(error, kDisplayErrorNotSupported);
}

// ---- Checks that need a QGuiApplication of another platform run in a child
// process: this test program started again with one disabled test selected.

namespace {

bool inChild()
{
    // The child tests skip themselves when this is unset, so a run of all disabled tests in the
    // parent process does not fail on the wrong platform.
    return qEnvironmentVariableIsSet("LUNESSA_SCREEN_CHILD");
}

// Returns the child's exit code, or -1 if it did not finish in time or crashed. The output is
// filled in either way for the failure message.
int runChild(const char* test, QProcessEnvironment env, QByteArray* output)
{
    env.insert(QStringLiteral("LUNESSA_SCREEN_CHILD"), QStringLiteral("1"));
    // A GUI process without a session bus would start one that outlives it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    // A sharded run would hand the child a shard without its one test.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    QProcess child;
    child.setProcessEnvironment(env);
    // Puts Qt's warnings on stderr in the same text as the test results.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ScreenSourceChild.") + QLatin1String(test)});
    // The limit leaves room for the two signal waits of up to 10 seconds each in DISABLED_Xcb.
    // After kill() the second wait lets the process end before its remaining output is read.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        *output = "child timed out\n" + child.readAll();
        return -1;
    }
    *output = child.readAll();
    // exitCode() means something after a normal exit only, so a crash is turned into -1 and cannot
    // look like success.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

TEST_F(XRandrSession, XcbApplicationGetsRandrScreensAndChangeSignals)
{
    setThreeMonitors();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    // The parent may run in a Wayland desktop session. Left in place, its session type would make
    // the child's display services refuse the move that the test makes.
    env.remove(QStringLiteral("XDG_SESSION_TYPE"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QByteArray output;
    EXPECT_EQ(runChild("DISABLED_Xcb", env, &output), 0) << output.constData();
    // Exit code 0 is not enough: GoogleTest also returns it when the filter matches no test or the
    // test skips itself.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Other clients send to the root window too: a window manager's ping that a
// program answers there, a property put on it. None of that changes a
// screen, and none is announced; a change of the monitors still is.
TEST_F(XRandrSession, OnlyScreenChangesOfTheRootWindowAreAnnounced)
{
    PlatformScreenSource source(PlatformScreenSource::Backend::RandR, server.display());
    ASSERT_TRUE(source.usesRandr());
    QSignalSpy spy(&source, &ScreenSource::screensChanged);

    // The events must come from another client, so they go through a connection separate from the
    // one the source listens on.
    X11Connection other(server.display());
    Display* x = other.display();
    ASSERT_NE(x, nullptr);
    const Window root = DefaultRootWindow(x);
    XEvent ping = {};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = root;
    ping.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = long(XInternAtom(x, "_NET_WM_PING", False));
    // The server delivers this to clients that selected at least one of these masks on the root
    // window, so a listener for the root's structure changes receives the ping too.
    XSendEvent(x, root, False, StructureNotifyMask | SubstructureNotifyMask | SubstructureRedirectMask, &ping);
    XEvent configure = {};  // a configuration of the root window that only another client claims
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = root;
    configure.xconfigure.window = root;
    configure.xconfigure.width = 640;
    configure.xconfigure.height = 480;
    // The server flags events sent this way with send_event, which tells this claim of 640x480
    // apart from a real resize.
    XSendEvent(x, root, False, StructureNotifyMask, &configure);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    const long value = 1;
    XChangeProperty(x, root, XInternAtom(x, "_LUNESSA_TEST", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    // Waits until the server has handled all requests, so the events are already on their way when
    // the quiet period starts.
    XSync(x, False);
    EXPECT_FALSE(spy.wait(500));
    EXPECT_EQ(spy.count(), 0);

    // A real change on the same source shows that the silence before was filtering and not a lost
    // connection.
    setThreeMonitors();
    EXPECT_TRUE(spy.wait(10000));
}

TEST(PlatformScreenSource, AnnouncesABurstOfQtScreenSignalsOnce)
{
    PlatformScreenSource source(PlatformScreenSource::Backend::Qt, QString());
    QSignalSpy spy(&source, &ScreenSource::screensChanged);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // The signals are emitted by hand and no screen really changes, so what is counted is how the
    // source gathers them: three in one pass of the event loop give one announcement.
    Q_EMIT qGuiApp->primaryScreenChanged(screen);
    Q_EMIT screen->geometryChanged(screen->geometry());
    Q_EMIT screen->physicalSizeChanged(screen->physicalSize());
    EXPECT_EQ(spy.count(), 0); // not before the event loop has run
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    // A signal after the first announcement must schedule a new one; gathering the burst may not
    // leave the source silent.
    Q_EMIT qGuiApp->screenRemoved(screen);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
}

TEST(PlatformScreenSource, QtScreensOfTheOffscreenPlatform)
{
    // Deletes the file when the test ends, so it has to live until runChild() returns.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("screens.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens":[
        {"name":"DP-1","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"HDMI-1","x":1920,"y":-200,"width":2560,"height":1440,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})");
    // Writes out the buffered text before the child opens the file.
    file.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + file.fileName());
    QByteArray output;
    EXPECT_EQ(runChild("DISABLED_Offscreen", env, &output), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(ScreenSourceChild, DISABLED_Xcb)
{
    if (!inChild())
        GTEST_SKIP() << "runs inside the child process of XcbApplicationGetsRandrScreensAndChangeSignals";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QGuiApplication::screens().size(), 3);

    // Source and services take no server name here; they find it through the environment that the
    // parent prepared.
    PlatformScreenSource source;
    ASSERT_TRUE(source.usesRandr());
    XRandrDisplayServices services;
    const QList<DisplayID> ids = services.activeDisplayList().value();
    const QList<ScreenInfo> screens = source.screens();
    ASSERT_EQ(screens.size(), 3);
    // Clients match the two lists by ID, and here they also agree in order and names.
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(screens[i].displayID, ids[i]);
        EXPECT_EQ(screens[i].localizedName, services.localizedName(ids[i]));
    }
    EXPECT_EQ(screens[0].localizedName, QStringLiteral("LUNA VIEW 27"));
    EXPECT_EQ(screens[1].frame, QRectF(1920, 0, 1920, 1080));

    // A monitor moved by another client is announced, and the list already
    // shows it when the signal comes.
    QSignalSpy spy(&source, &ScreenSource::screensChanged);
    auto run = [](const QStringList& args) { return QProcess::execute(QStringLiteral("xrandr"), args); };
    // execute() blocks without running this process's event loop, so both commands are done before
    // a change can be announced, and the list is checked in its final state.
    ASSERT_EQ(run({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}), 0);
    ASSERT_EQ(run({QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"), QStringLiteral("1920/509x1080/286+3840+200"),
                   QStringLiteral("none")}),
              0);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(source.screens().value(2).frame, QRectF(3840, -200, 1920, 1080));

    // So is a move of our own.
    spy.clear();
    auto config = services.beginConfiguration();
    ASSERT_TRUE(config);
    ASSERT_EQ(config->configureOrigin(ids[1], 1920, 300), kDisplayErrorNone);
    ASSERT_EQ(config->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);
    ASSERT_TRUE(spy.wait(10000));
    // The source learns of the move from the server, as the services object knows nothing of it. A
    // y of 300 downwards is -300 in a frame: 1080 - (300 + 1080).
    EXPECT_EQ(source.screens().value(1).frame, QRectF(1920, -300, 1920, 1080));

    // The platform's services on X11 are RandR's; in a Wayland session they
    // refuse every change.
    EXPECT_NE(dynamic_cast<XRandrDisplayServices*>(createPlatformDisplayServices(source).get()), nullptr);
    // Must come after the check above, which needs an X11 session. The variable is read when
    // services are created, and setting it affects this child process alone.
    qputenv("XDG_SESSION_TYPE", "wayland");
    DisplayError error = kDisplayErrorNone;
    EXPECT_EQ(createPlatformDisplayServices(source)->beginConfiguration(&error), nullptr);
    EXPECT_EQ(error, kDisplayErrorNotSupported);
}

TEST(ScreenSourceChild, DISABLED_Offscreen)
{
    if (!inChild())
        GTEST_SKIP() << "runs inside the child process of QtScreensOfTheOffscreenPlatform";
    PlatformScreenSource source;
    ASSERT_FALSE(source.usesRandr());
    const QList<ScreenInfo> screens = source.screens();
    ASSERT_EQ(screens.size(), 2);
    // These screens have no EDID, so the screen name serves as the key for the ID.
    EXPECT_EQ(screens[0].displayID, displayIdHash(QStringLiteral("DP-1")));
    EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(screens[0].pixelSize, QSize(1920, 1080));
    const ScreenInfo& hdmi = screens[1];
    EXPECT_EQ(hdmi.displayID, displayIdHash(QStringLiteral("HDMI-1")));
    EXPECT_EQ(hdmi.connectorName, QStringLiteral("HDMI-1"));
    EXPECT_EQ(hdmi.localizedName, QStringLiteral("HDMI-1"));
    // The bottom edge is at -200 + 1440 = 1240 from the main display's top, and 1080 - 1240 =
    // -160.
    EXPECT_EQ(hdmi.frame, QRectF(1920, -160, 2560, 1440)); // 200 above the top of a 1080-high main display
    // The frame keeps the configured 2560x1440, and the scale factor of 2 doubles both sides in
    // pixels.
    EXPECT_EQ(hdmi.pixelSize, QSize(5120, 2880));
    EXPECT_EQ(hdmi.backingScaleFactor, 2.0);
    EXPECT_EQ(hdmi.colorSpace, QColorSpace(QColorSpace::SRgb));

    ScreenListDisplayServices services(source);
    // Back to y downwards from the main display's top, which gives the -200 of the configuration
    // file again.
    EXPECT_EQ(services.bounds(hdmi.displayID), QRectF(1920, -200, 2560, 1440));
    EXPECT_EQ(services.localizedName(hdmi.displayID), QStringLiteral("HDMI-1"));
}
