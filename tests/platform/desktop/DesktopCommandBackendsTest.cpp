// The backends that drive a desktop through commands or scripts: the exact
// commands they send, and what they make of the answers.
#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "platform/desktop/KdeDesktopPictureSetter.h"
#include "platform/x11/RandrSnapshot.h"
#include "platform/system/SessionBus.h"
#include "platform/system/WorkerRun.h"
#include "platform/compositors/SwayBackend.h"
#include "platform/desktop/SwayEventWatch.h"
#include "platform/desktop/SwayDesktopPictureSetter.h"
#include "platform/desktop/XfceDesktopPictureSetter.h"
#include "support/EventLoopWait.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TestScreens.h"

#include <QDBusContext>
#include <QFile>
#include <QThread>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace lunessa;
using Command = RecordingCommandRunner::Command;
using lunessa::test::screen;

namespace {

// Gives each test a temporary directory for its images and a command runner that takes scripted
// answers and keeps the commands it was given. A test sets answers by program and leading
// arguments, hands the runner to a setter, then checks the recorded commands and the outcome of
// each request. A command with no matching answer counts as a success, so tests script only the
// listings and failures they need. gtest builds a new fixture for each test, so no commands or
// answers carry over.
class Pictures : public ::testing::Test {
protected:
    // Asking twice for the same name rewrites the same file and returns the same path, so a path
    // used in a scripted answer also matches the one in the later request.
    QString picture(const QString& name)
    {
        QString path = dir.filePath(name);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.save(path);
        return path;
    }
    QTemporaryDir dir;
    std::shared_ptr<RecordingCommandRunner> runner = std::make_shared<RecordingCommandRunner>();
};

// xfconf-query refuses to set a property that does not exist yet unless -n is given, and a new
// property needs its type from -t. The order matters because tests compare whole argument lists.
QStringList xfconfSet(const QString& property, const QString& type, const QString& value)
{
    return {"-c", "xfce4-desktop", "-p", property, "-n", "-t", type, "-s", value};
}

} // namespace

namespace {
// Gives every output the same 8x8 rectangle at the origin, so requests whose screens lie elsewhere
// can be matched only by output name, not by place.
QByteArray swayOutputs(const QStringList& names)
{
    QJsonArray list;
    for (const QString& name : names)
        list.append(QJsonObject{{"name", name}, {"active", true}, {"scale", 1.0},
                                {"rect", QJsonObject{{"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}}},
                                {"current_mode", QJsonObject{{"width", 8}, {"height", 8}, {"refresh", 60000}}},
                                {"modes", QJsonArray()}});
    return QJsonDocument(list).toJson();
}
} // namespace

TEST_F(Pictures, SwaySetsEachOutputsBackground)
{
    SwayDesktopPictureSetter setter(runner);
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    // DP-9 is in the listing on purpose: it passes the name check, so its failure can only come
    // from the answer to its own output command below.
    runner->answer("swaymsg", {"-t", "get_outputs"}, RecordingCommandRunner::ok(swayOutputs({"HDMI-A-1", "DP-2", "DP-9"})));
    runner->answer("swaymsg", {"output", "DP-9"}, RecordingCommandRunner::failure(2, "Error: Unknown output DP-9"));
    // The second request also carries b-dark.png, yet the command expected for DP-2 names only
    // b.png.
    const auto outcomes = setter.setDesktopImages({
        {screen(1, "HDMI-A-1", {0, 0, 8, 8}), a, {}, {}},
        {screen(2, "DP-2", {8, 0, 8, 8}), b, picture("b-dark.png"), {PictureScaling::Stretch}},
        {screen(3, "DP-9", {16, 0, 8, 8}), a, {}, {}},
    });
    // The comparison covers order and count: one output listing serves all three requests,
    // followed by one command per output. With no scaling given the mode is fill, while Stretch
    // becomes stretch.
    EXPECT_EQ(runner->commands, (QList<Command>{
                                    {"swaymsg", {"-t", "get_outputs", "-r"}},
                                    {"swaymsg", {"output", "HDMI-A-1", "bg", a, "fill"}},
                                    {"swaymsg", {"output", "DP-2", "bg", b, "stretch"}},
                                    {"swaymsg", {"output", "DP-9", "bg", a, "fill"}},
                                }));
    EXPECT_TRUE(outcomes[0].ok());
    EXPECT_TRUE(outcomes[1].ok());
    // Outcomes keep the order of the requests, and sway's own error text must reach the caller.
    // The failure of DP-9 leaves the two displays before it successful.
    EXPECT_TRUE(outcomes[2].error.contains("Unknown output DP-9")) << outcomes[2].error.toStdString();
}

TEST_F(Pictures, SwayFailsForAnOutputItDoesNotHave)
{
    // Xwayland's names are not sway's: sway would accept the command and draw nothing.
    SwayDesktopPictureSetter setter(runner);
    runner->answer("swaymsg", {"-t", "get_outputs"}, RecordingCommandRunner::ok(swayOutputs({"HEADLESS-1"})));
    const QString reason = setter.setDesktopImage({screen(1, "XWAYLAND0", {0, 0, 8, 8}), picture("a.png"), {}, {}});
    EXPECT_TRUE(reason.contains("no output named XWAYLAND0")) << reason.toStdString();
    // The single command is the listing: the name is checked before anything is set.
    EXPECT_EQ(runner->commands.size(), 1);

    // A listing that fails must fail the request too. HEADLESS-1 was in the previous listing, so a
    // success here would mean that an old answer had been reused.
    runner->answer("swaymsg", {"-t", "get_outputs"}, RecordingCommandRunner::failure(1, "cannot connect"));
    EXPECT_FALSE(setter.setDesktopImage({screen(1, "HEADLESS-1", {0, 0, 8, 8}), picture("b.png"), {}, {}}).isEmpty());
}

TEST_F(Pictures, SwayRefusesPathsItsParserWouldReinterpret)
{
    SwayDesktopPictureSetter setter(runner);
    runner->answer("swaymsg", {"-t", "get_outputs"}, RecordingCommandRunner::ok(swayOutputs({"DP-1"})));
    // Each name holds something sway's command parser or a shell gives meaning to: a space, a
    // dollar sign with parentheses, a single quote, backticks. DP-1 is listed, so the path is the
    // only ground for refusal.
    for (const QString& name : {QString("with space.png"), QString("$(touch x).png"), QString("quote'd.png"),
                                QString("back`tick`.png")}) {
        const QString reason = setter.setDesktopImage({screen(1, "DP-1", {0, 0, 8, 8}), picture(name), {}, {}});
        EXPECT_TRUE(reason.contains("sway would misread")) << name.toStdString();
    }
    // A command that sets a picture would start with "output", so this catches any refused path
    // that was sent all the same.
    for (const Command& c : runner->commands)
        EXPECT_EQ(c.arguments.first(), "-t"); // only the output list was read
    // The check must not be too strict: a non-ASCII letter, a hidden directory, underscores and
    // dots in an ordinary path all still pass.
    EXPECT_TRUE(SwayBackend::isLiteralWord("/home/zoë/.local/share/Lunessa/wallpapers/lunessa_wall_1_2.png"));
}

namespace {
// The setter takes a function that yields the names, not the names themselves. The list is
// captured by value because the function outlives the argument. An empty optional, unlike an empty
// list, means the outputs could not be read.
XfceDesktopPictureSetter::MonitorNames xNames(const QStringList& names)
{
    return [names] { return std::optional<QStringList>(names); };
}
} // namespace

TEST_F(Pictures, XfceSetsEveryWorkspaceOfTheMonitor)
{
    XfceDesktopPictureSetter setter(runner, xNames({"DP-1", "HDMI-1"}));
    // The listing mixes in another monitor and a property outside any monitor, neither of which
    // may be written. For DP-1 it holds workspaces 0 and 3, with workspace 0 listed twice through
    // two properties.
    runner->answer("xfconf-query", {"-c", "xfce4-desktop", "-l"},
                   RecordingCommandRunner::ok("/backdrop/screen0/monitorDP-1/workspace0/last-image\n"
                                              "/backdrop/screen0/monitorDP-1/workspace0/image-style\n"
                                              "/backdrop/screen0/monitorDP-1/workspace3/last-image\n"
                                              "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                                              "/backdrop/single-workspace-mode\n"));
    // Two workspaces means numbers 0 and 1. Joined with 0 and 3 from the listing, this gives 0, 1
    // and 3: workspace 1 has no property yet, and 3 lies beyond the present count, but both are
    // written.
    runner->answer("xfconf-query", {"-c", "xfwm4"}, RecordingCommandRunner::ok("2\n"));
    const QString a = picture("a.png");
    const QString error = setter.setDesktopImage({screen(1, "DP-1", {0, 0, 8, 8}), a, {}, {PictureScaling::Stretch}});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    QList<Command> expected = {{"xfconf-query", {"-c", "xfce4-desktop", "-l"}},
                               {"xfconf-query", {"-c", "xfwm4", "-p", "/general/workspace_count"}}};
    // Workspaces go in rising order without repeats, and the style is written before the image
    // within each one. Stretch is style 3.
    for (int w : {0, 1, 3}) {
        const QString base = QString("/backdrop/screen0/monitorDP-1/workspace%1/").arg(w);
        expected << Command{"xfconf-query", xfconfSet(base + "image-style", "int", "3")}
                 << Command{"xfconf-query", xfconfSet(base + "last-image", "string", a)};
    }
    EXPECT_EQ(runner->commands, expected);
}

TEST_F(Pictures, XfceReportsTheMonitorThatFailed)
{
    XfceDesktopPictureSetter setter(runner, xNames({"DP-1", "HDMI-1"}));
    // A failed listing is not fatal, since a channel nobody has written to answers this way. The
    // workspace count fails as well, which leaves workspace 0 as the only one to write.
    runner->answer("xfconf-query", {"-c", "xfce4-desktop", "-l"},
                   RecordingCommandRunner::failure(1, "Channel \"xfce4-desktop\" contains no properties"));
    runner->answer("xfconf-query", {"-c", "xfwm4"}, RecordingCommandRunner::failure(1, "no such property"));
    // The whole argument list is given, so only this one write fails. The image-style write for
    // HDMI-1 succeeds, and the display must still be reported as failed.
    runner->answer("xfconf-query", xfconfSet("/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "string", picture("b.png")),
                   RecordingCommandRunner::failure(1, "Failed to set property"));
    const auto outcomes = setter.setDesktopImages({{screen(1, "DP-1", {0, 0, 8, 8}), picture("a.png"), {}, {}},
                                                   {screen(2, "HDMI-1", {8, 0, 8, 8}), picture("b.png"), {}, {}},
                                                   {screen(3, "", {16, 0, 8, 8}), picture("a.png"), {}, {}}});
    EXPECT_TRUE(outcomes[0].ok()) << outcomes[0].error.toStdString();  // a fresh channel: workspace 0, style 5
    EXPECT_TRUE(runner->commands.contains(
        Command{"xfconf-query", xfconfSet("/backdrop/screen0/monitorDP-1/workspace0/image-style", "int", "5")}));
    EXPECT_TRUE(outcomes[1].error.contains("Failed to set property"));
    // An empty output name cannot form a property path, so that request fails by itself without
    // affecting the others.
    EXPECT_TRUE(outcomes[2].error.contains("no usable output name"));

    auto missing = std::make_shared<RecordingCommandRunner>();
    // A result left at its defaults stands for a program that never ran, which is reported
    // differently from one that ran and failed. The empty argument list below matches every
    // xfconf-query call.
    CommandRunner::Result notRun;
    missing->answer("xfconf-query", {}, notRun);
    XfceDesktopPictureSetter without(missing, xNames({"DP-1"}));
    EXPECT_TRUE(without.setDesktopImage({screen(1, "DP-1", {0, 0, 8, 8}), picture("a.png"), {}, {}})
                    .contains("xfconf-query could not be run"));
}

// xfdesktop takes properties for any monitor name and draws only on the
// monitors GTK gives it: those with a RandR output. Its own listing is no
// guide, so a name the X server has no output for fails, and nothing is
// written for it.
TEST_F(Pictures, XfceFailsADisplayTheXServerHasNoOutputFor)
{
    // Xvfb-style monitors MIDDLE and RIGHT have no output; GTK names the
    // monitor BIG after its output DUMMY1; DUMMY2 is in no monitor (off).
    RandrSnapshot snapshot;
    snapshot.outputs = {{1, "DUMMY0", true, false, 10, {}, {}, {}},
                        {2, "DUMMY1", true, false, 11, {}, {}, {}},
                        {3, "DUMMY2", true, false, 0, {}, {}, {}}};
    // The last list in each monitor holds output ids. BIG lists id 2, which is DUMMY1, so it
    // counts under that name; MIDDLE and RIGHT list none and drop out. Output id 3 appears in no
    // monitor, so DUMMY2 is left out too.
    snapshot.monitors = {{0, "DUMMY0", true, true, {0, 0, 8, 8}, {}, {1}},
                         {0, "MIDDLE", false, false, {8, 0, 8, 8}, {}, {}},
                         {0, "RIGHT", false, false, {16, 0, 8, 8}, {}, {}},
                         {0, "BIG", false, false, {24, 0, 8, 8}, {}, {2}}};
    EXPECT_EQ(XfceDesktopPictureSetter::monitorNames(snapshot), (QStringList{"DUMMY0", "DUMMY1"}));

    runner->answer("xfconf-query", {"-c", "xfce4-desktop", "-l"},
                   RecordingCommandRunner::ok("/backdrop/screen0/monitorDUMMY0/workspace0/last-image\n"));
    XfceDesktopPictureSetter setter(runner, xNames(XfceDesktopPictureSetter::monitorNames(snapshot)));
    const auto outcomes = setter.setDesktopImages({{screen(1, "DUMMY0", {0, 0, 8, 8}), picture("a.png"), {}, {}},
                                                   {screen(2, "MIDDLE", {8, 0, 8, 8}), picture("b.png"), {}, {}}});
    EXPECT_TRUE(outcomes[0].ok()) << outcomes[0].error.toStdString();
    EXPECT_TRUE(outcomes[1].error.contains("no output named MIDDLE")) << outcomes[1].error.toStdString();
    // Looks at every command, not just the writes, so even a query that mentions the refused
    // monitor would fail the test.
    for (const Command& c : runner->commands)
        EXPECT_FALSE(c.arguments.join(' ').contains("MIDDLE")) << c.arguments.join(' ').toStdString();

    // No X server to ask: nothing can be told apart, every display fails.
    XfceDesktopPictureSetter blind(runner, [] { return std::optional<QStringList>(); });
    // DUMMY0 was accepted a moment ago, so only the unreadable output list can be the reason for
    // this failure.
    EXPECT_TRUE(blind.setDesktopImage({screen(1, "DUMMY0", {0, 0, 8, 8}), picture("a.png"), {}, {}})
                    .contains("outputs could not be read"));
}

// Without an announced session bus xfconf-query and gsettings would launch a
// private bus and write to a settings daemon no desktop reads: both desktops
// fail at once, and nothing is run.
TEST_F(Pictures, XfceAndGnomeFailWithoutASessionBus)
{
    runner->busAnnounced = false;
    XfceDesktopPictureSetter xfce(runner, xNames({"DP-1"}));
    GnomeDesktopPictureSetter gnome(GnomeDesktopPictureSetter::gnomeSchema(), runner, dir.filePath("composed"));
    // Both addresses are cast to the base type because the braced list needs a single element
    // type.
    for (DesktopPictureSetter* setter : {static_cast<DesktopPictureSetter*>(&xfce), static_cast<DesktopPictureSetter*>(&gnome)}) {
        SCOPED_TRACE(setter->backendName().toStdString());
        const auto outcomes = setter->setDesktopImages({{screen(1, "DP-1", {0, 0, 8, 8}), picture("a.png"), {}, {}},
                                                        {screen(2, "DP-2", {8, 0, 8, 8}), picture("b.png"), {}, {}}});
        // An early failure must still give one outcome per request, as callers match outcomes to
        // requests by index. The assertion also stops the test before the loop could pass on an
        // empty list.
        ASSERT_EQ(outcomes.size(), 2);
        for (const DesktopPictureOutcome& o : outcomes)
            EXPECT_EQ(o.error, "no session bus");
    }
    // Both setters share this runner, so an empty record clears them both, including any listing
    // or settings read.
    EXPECT_TRUE(runner->commands.isEmpty());
}

// The programs the desktops are driven with get a bus address that never
// connects when the session announces none, so none of them can launch one.
TEST(CommandRunnerEnvironment, WithoutAnAnnouncedBusChildrenCannotLaunchOne)
{
    QTemporaryDir runtime;  // no bus socket in it
    test::ScopedEnvironment environment;
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    // Unsetting the address is not enough: D-Bus clients fall back to a socket named bus in this
    // directory, so on a desktop machine the real session bus would be found. The empty directory
    // closes that path.
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ProcessCommandRunner runner;
    // The shell prints the variable as the child sees it, and printf %s adds no newline, so the
    // output can be compared exactly.
    const CommandRunner::Result seen = runner.run("/bin/sh", {"-c", "printf %s \"$DBUS_SESSION_BUS_ADDRESS\""}, 10000);
    ASSERT_TRUE(seen.succeeded());
    EXPECT_EQ(QString::fromUtf8(seen.standardOutput), QString::fromLatin1(unreachableBusAddress));
    EXPECT_FALSE(runner.sessionBusAnnounced());

    // A session that announces its bus passes it on unchanged.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    // The same runner is used again after the change, so the environment has to be read at each
    // call and not once at construction.
    const CommandRunner::Result passed = runner.run("/bin/sh", {"-c", "printf %s \"$DBUS_SESSION_BUS_ADDRESS\""}, 10000);
    EXPECT_EQ(passed.standardOutput, "unix:path=/run/user/1000/bus");
    EXPECT_TRUE(runner.sessionBusAnnounced());
}

namespace {

// Runs a Plasma script in node against a fake desktop: `geometries` are
// Plasma's screen geometries, `desktopScreens` the screen of each desktop
// (several activities give one screen several desktops; -1 = none).
struct PlasmaRun {
    // The printed texts joined without separators, so the script has to print its own line breaks.
    QString output;
    QJsonArray desktops;  // {screen, plugin, config: {"group/key": value}}
    QString error;
};

// The index of a geometry is its Plasma screen number, which the entries of desktopScreens refer
// to. The script runs inside a function of its own, so its variables cannot overwrite those of the
// fake desktop and a return at its top level is legal.
PlasmaRun runInFakePlasma(const QString& script, const QList<QRect>& geometries, const QList<int>& desktopScreens)
{
    QJsonArray geo;
    for (const QRect& r : geometries)
        geo.append(QJsonObject{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
    QJsonArray screensOfDesktops;
    for (int s : desktopScreens)
        screensOfDesktops.append(s);
    // The three texts must go in through one arg call, which does not scan what it has inserted.
    // Chained calls would take the %20 of an encoded file URL in the script for another place
    // marker.
    const QString program = QString(R"JS(
var geometries = %1;
var printed = [];
var screenCount = geometries.length;
function screenGeometry(i) { var g = geometries[i]; return {x: g.x, y: g.y, width: g.width, height: g.height}; }
function print(text) { printed.push(String(text)); }
var fakeDesktops = %2.map(function (screen) {
    var d = {screen: screen, wallpaperPlugin: "org.kde.color", currentConfigGroup: [], config: {}};
    d.writeConfig = function (key, value) { d.config[d.currentConfigGroup.join("/") + "/" + key] = value; };
    return d;
});
function desktops() { return fakeDesktops; }
(function () {
%3
})();
process.stdout.write(JSON.stringify({output: printed.join(""), desktops: fakeDesktops.map(function (d) {
    return {screen: d.screen, plugin: d.wallpaperPlugin, config: d.config}; })}));
)JS")
                                .arg(QString::fromUtf8(QJsonDocument(geo).toJson(QJsonDocument::Compact)),
                                     QString::fromUtf8(QJsonDocument(screensOfDesktops).toJson(QJsonDocument::Compact)),
                                     script);
    QProcess node;
    node.start("node", {"-e", program});
    PlasmaRun run;
    // On a failure the output and desktops stay empty and only node's error text is passed on.
    if (!node.waitForFinished(30000) || node.exitCode() != 0) {
        run.error = QString::fromLocal8Bit(node.readAllStandardError());
        return run;
    }
    const QJsonObject result = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    run.output = result["output"].toString();
    run.desktops = result["desktops"].toArray();
    return run;
}

} // namespace

TEST_F(Pictures, PlasmaScriptSetsTheDesktopsOfEachScreenByItsPlace)
{
    if (QStandardPaths::findExecutable("node").isEmpty())
        GTEST_FAIL() << "node is missing (nodejs); it runs the Plasma script against a fake desktop";
    // Our frames (y up); Plasma sees the same layout y-down with its own origin.
    const QList<ScreenInfo> layout = {screen(1, "A", {0, 0, 1920, 1080}), screen(2, "B", {1920, 200, 1280, 1024}),
                                      screen(3, "C", {-1024, -300, 1024, 768})};
    // The highest top edge is B's, 200 + 1024 = 1224, and the leftmost edge is C's, -1024. A thus
    // lies 1024 right and 1224 - 1080 = 144 down; Plasma's origin adds 10 and 20, giving 1034,
    // 164. B and C follow the same way.
    const QList<QRect> plasmaGeometries = {QRect(1034, 164, 1920, 1080), QRect(2954, 20, 1280, 1024),
                                           QRect(10, 776, 1024, 768)};
    const QString a = picture("a b.png");  // URLs are percent-encoded
    const QString b = picture("b.png");

    PlasmaRun run;
    KdeDesktopPictureSetter setter(
        [&](const QString& script) {
            // Keeps the whole run outside the callback so the test can look at the fake desktops
            // later; the setter itself gets only the printed output and the error.
            run = runInFakePlasma(script, plasmaGeometries, {0, 1, 0, -1});  // screen 2 (C) has no desktop
            return KdeDesktopPictureSetter::ScriptReply{run.output, run.error};
        },
        [&] { return layout; }); // NOLINT(performance-no-automatic-move): a captured variable, never moved from
    const auto outcomes = setter.setDesktopImages({{layout[0], a, {}, {}},
                                                   {layout[1], b, {}, {PictureScaling::Stretch}},
                                                   {layout[2], a, {}, {}}});
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_TRUE(outcomes[0].ok()) << outcomes[0].error.toStdString();
    EXPECT_TRUE(outcomes[1].ok()) << outcomes[1].error.toStdString();
    // C's geometry is known to Plasma but no desktop is on that screen, so the script can set
    // nothing and the setter must not report success.
    EXPECT_TRUE(outcomes[2].error.contains("Plasma has no desktop")) << outcomes[2].error.toStdString();

    ASSERT_EQ(run.desktops.size(), 4);
    const QString urlA = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
    const QString urlB = QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded);
    for (int d : {0, 2}) {  // both activities of screen 0
        const QJsonObject desktop = run.desktops[d].toObject();
        EXPECT_EQ(desktop["plugin"].toString(), "org.kde.image");
        EXPECT_EQ(desktop["config"].toObject()["Wallpaper/org.kde.image/General/Image"].toString(), urlA);
        // Fill mode 2 is what a request without a scaling gets; Stretch gives 0 on the second
        // display below.
        EXPECT_EQ(desktop["config"].toObject()["Wallpaper/org.kde.image/General/FillMode"].toInt(), 2);
    }
    const QJsonObject second = run.desktops[1].toObject();
    EXPECT_EQ(second["config"].toObject()["Wallpaper/org.kde.image/General/Image"].toString(), urlB);
    EXPECT_EQ(second["config"].toObject()["Wallpaper/org.kde.image/General/FillMode"].toInt(), 0);
    EXPECT_EQ(run.desktops[3].toObject()["plugin"].toString(), "org.kde.color");  // no screen: untouched
}

namespace {

// Plays plasmashell's scripting interface on a private bus, from a thread of
// its own so the setter's blocking call can be answered.
class FakePlasmaShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    // Neither field has a lock. The slot uses them on the fake's thread while the test is blocked
    // in the setter's call, and the test touches them only between calls.
    QString received;
    QString refusal;

public Q_SLOTS:
    QString evaluateScript(const QString& script)
    {
        received = script;
        if (!refusal.isEmpty()) {
            // Sending the error marks the reply as handled, so the empty string returned next is
            // not sent as a second answer.
            sendErrorReply(QDBusError::Failed, refusal);
            return {};
        }
        // The number is the index of a request counted from 0, so this line confirms the second
        // display and says nothing of the first.
        return QStringLiteral("lunessa-set 1\n");
    }
};

} // namespace

TEST_F(Pictures, PlasmaScriptGoesToPlasmashellOverTheBus)
{
    lunessa::test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    QDBusConnection service = bus.connect("fake-plasmashell");
    // Declared before the fake so that the fake is destroyed first, by which time the end of the
    // test has stopped the thread.
    QThread thread;
    FakePlasmaShell plasma;
    plasma.moveToThread(&thread);
    // QThread::wait orders the thread's end inside Qt's library, where a
    // thread checker does not look: what the fake did on its thread is marked
    // as seen once the wait returns, before its stack place is used again.
    QObject::connect(
        &thread, &QThread::finished, &thread, [&thread] { lunessa::handOffRelease(&thread); }, Qt::DirectConnection);
    thread.start();
    // The object is registered before the service name, so a client that finds the name also finds
    // the object behind it.
    ASSERT_TRUE(service.registerObject("/PlasmaShell", &plasma, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.kde.plasmashell"));

    // The client has its own connection, so the call travels over the bus as it would between two
    // programs.
    KdeDesktopPictureSetter setter(KdeDesktopPictureSetter::evaluatorOn(bus.connect("kde-client")));
    const QList<DesktopPictureRequest> requests = {{screen(1, "A", {0, 0, 8, 8}), picture("a.png"), {}, {}},
                                                   {screen(2, "B", {8, 0, 8, 8}), picture("b.png"), {}, {}}};
    auto outcomes = setter.setDesktopImages(requests);
    EXPECT_TRUE(plasma.received.contains("org.kde.image"));
    EXPECT_FALSE(outcomes[0].ok());  // the fake reports only the second display as set
    EXPECT_TRUE(outcomes[1].ok()) << outcomes[1].error.toStdString();

    plasma.refusal = "Widgets are locked";
    outcomes = setter.setDesktopImages(requests);
    // A refused script sets nothing, so the one error is reported for every display in the
    // request.
    for (const auto& o : outcomes)
        EXPECT_TRUE(o.error.contains("Widgets are locked")) << o.error.toStdString();

    // Taking the object off the bus before its thread stops keeps a late call from being queued
    // for a thread that no longer handles events.
    service.unregisterObject("/PlasmaShell");
    thread.quit();
    thread.wait();
    // Pairs with handOffRelease in the finished handler and must use the same address, the
    // thread's, for the two to match.
    lunessa::handOffAcquire(&thread);
}

#include "DesktopCommandBackendsTest.moc"

// A stand-in for sway's IPC socket: takes the subscription, answers as sway
// does, and sends events.
TEST(SwayEvents, AReloadIsReportedAndOtherEventsAreNot)
{
    QTemporaryDir dir;
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath("sway-ipc.sock")));
    SwayEventWatch watch(server.fullServerName());
    int dropped = 0;
    // Connected before the watch starts, so no report can go uncounted.
    QObject::connect(&watch, &DesktopPictureWatch::picturesDropped, [&] { ++dropped; });
    watch.start();
    watch.start();  // one connection

    ASSERT_TRUE(server.waitForNewConnection(5000));
    QLocalSocket* sway = server.nextPendingConnection();
    QByteArray request;
    // The watch lives on this thread and moves only while events are processed, so a plain
    // blocking wait would stall both ends.
    const auto spin = [](const std::function<bool()>& done) {
        return test::processEventsUntil(done, 5000, 5);
    };
    // Waits for the full request: a 14-byte header and the 13 bytes of ["workspace"]. It may
    // arrive in pieces, so each pass appends what is there, and a short wait that times out is no
    // error.
    ASSERT_TRUE(spin([&] {
        sway->waitForReadyRead(10);
        request += sway->readAll();
        return request.size() >= 14 + 13;
    }));
    // takeMessage changes the buffer it reads from, so it is given a copy.
    QByteArray copy = request;
    const auto subscription = SwayEventWatch::takeMessage(copy);
    ASSERT_TRUE(subscription);
    EXPECT_EQ(subscription->type, SwayEventWatch::subscribeType);
    EXPECT_EQ(subscription->payload, "[\"workspace\"]");

    const auto event = [](const char* change) {
        return SwayEventWatch::message(SwayEventWatch::workspaceEvent,
                                       QByteArray("{\"change\":\"") + change + "\",\"current\":null,\"old\":null}");
    };
    // The answer, a focus change and a reload, the last one split across writes.
    QByteArray stream = SwayEventWatch::message(SwayEventWatch::subscribeType, "{\"success\":true}") + event("focus")
                        + event("reload");
    // The last 7 bytes fall inside the reload event's payload. Its header has arrived and
    // announces more than is there, so the watch has to keep the partial message until the rest
    // comes.
    sway->write(stream.left(stream.size() - 7));
    sway->flush();
    // Besides the unfinished reload, this shows that neither the subscription's answer nor the
    // focus event is reported.
    EXPECT_FALSE(test::processEventsUntil([&] { return dropped > 0; }, 200, 5));
    sway->write(stream.right(7));
    sway->flush();
    ASSERT_TRUE(spin([&] { return dropped == 1; }));
    // The condition never holds, so this runs its full time and gives a wrong second report the
    // chance to show up before the count is checked.
    test::processEventsUntil([] { return false; }, 200, 5);
    EXPECT_EQ(dropped, 1);

    // A stream that is not sway's is dropped, not trusted.
    QByteArray garbage("not-ipc-at-all");
    // The text is 14 bytes, exactly one header long, so it is judged by its content and not kept
    // as an incomplete message. The whole buffer is emptied, since nothing in it marks where a
    // real message might begin.
    EXPECT_FALSE(SwayEventWatch::takeMessage(garbage));
    EXPECT_TRUE(garbage.isEmpty());
}
