/*
 * Checks how a session gets its desktop picture backend, which requests reach that backend, and
 * how the pictures of several displays end up on one canvas. The setter tests use either plain
 * detection or a recording backend, so outcomes can be compared without changing a real desktop.
 * The canvas tests start from frames whose y axis points up and expect pixel rectangles whose y
 * axis points down, then hold row-by-row composition against ordinary painting.
 */
#include "platform/desktop/DesktopPictureSetter.h"
#include "platform/desktop/PictureCanvas.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace lunessa;

namespace {

ScreenInfo screen(quint32 id, const QString& connector, QRectF frame, double scale = 1.0)
{
    ScreenInfo s;
    s.displayID = id;
    s.connectorName = connector;
    s.frame = frame;
    s.backingScaleFactor = scale;
    s.pixelSize = (frame.size() * scale).toSize();
    s.localizedName = connector;
    return s;
}

} // namespace

TEST(DesktopPictureSetter, ChoosesTheBackendOfTheSession)
{
    struct Case {
        QStringList env;  // NAME=value
        QString platform;
        QString expected;
    };
    // A desktop list such as Budgie:GNOME matches by one of its entries, and i3 under xcb falls to
    // x11. Hyprland stays unsupported although DISPLAY=:1 is set, because a Wayland session must
    // not be taken for plain X11. LUNESSA_DESKTOP_BACKEND wins even on the offscreen platform,
    // which otherwise gives recording.
    const QList<Case> cases = {
        {{"XDG_CURRENT_DESKTOP=GNOME", "DISPLAY=:0"}, "xcb", "gnome"},
        {{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "WAYLAND_DISPLAY=wayland-0"}, "wayland", "gnome"},
        {{"XDG_CURRENT_DESKTOP=Budgie:GNOME"}, "xcb", "gnome"},
        {{"XDG_CURRENT_DESKTOP=KDE", "DISPLAY=:0"}, "xcb", "kde"},
        {{"XDG_CURRENT_DESKTOP=XFCE", "DISPLAY=:0"}, "xcb", "xfce"},
        {{"XDG_CURRENT_DESKTOP=X-Cinnamon"}, "xcb", "cinnamon"},
        {{"XDG_CURRENT_DESKTOP=MATE"}, "xcb", "mate"},
        {{"SWAYSOCK=/run/user/1000/sway-ipc.sock", "XDG_CURRENT_DESKTOP=sway"}, "wayland", "sway"},
        {{"DISPLAY=:1"}, "xcb", "x11"},
        {{"DISPLAY=:1", "XDG_CURRENT_DESKTOP=i3"}, "xcb", "x11"},
        {{"DISPLAY=:1", "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=Hyprland"}, "wayland", "unsupported"},
        {{}, "xcb", "unsupported"},
        // Tests and headless runs never touch the real desktop.
        {{"XDG_CURRENT_DESKTOP=GNOME", "DISPLAY=:0"}, "offscreen", "recording"},
        {{"XDG_CURRENT_DESKTOP=GNOME", "LUNESSA_DESKTOP_BACKEND=x11"}, "offscreen", "x11"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        for (const QString& pair : c.env)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        EXPECT_EQ(DesktopPictureSetter::detectBackend(env, c.platform), c.expected)
            << c.env.join(' ').toStdString() << " on " << c.platform.toStdString();
    }
    DesktopPictureSetter::Context context;
    context.environment = QProcessEnvironment();
    context.environment.insert("XDG_CURRENT_DESKTOP", "Hyprland");
    context.environment.insert("XDG_SESSION_TYPE", "wayland");
    const auto unsupported = DesktopPictureSetter::create(context);
    EXPECT_EQ(unsupported->backendName(), "unsupported");
    // The picture exists and its path is absolute, so the refusal comes from the desktop and not
    // from a file check. The reason has to name that desktop.
    QTemporaryDir dir;
    const QString file = dir.filePath("a.png");
    QImage(4, 4, QImage::Format_RGB32).save(file);
    const QString reason = unsupported->setDesktopImage({screen(1, "DP-1", {0, 0, 4, 4}), file, {}, {}});
    EXPECT_TRUE(reason.contains("Hyprland")) << reason.toStdString();
}

TEST(DesktopPictureSetter, RefusesBadFilesPerDisplayAndPassesTheRestInOrder)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    QImage(4, 4, QImage::Format_RGB32).save(good);
    RecordingDesktopPictureSetter setter;
    // Display 4 has a good file and is refused by the backend itself, unlike displays 2, 3 and 5,
    // which are stopped before it.
    setter.refuse(4, "the desktop said no");
    const QList<DesktopPictureRequest> requests = {
        {screen(1, "DP-1", {0, 0, 4, 4}), good, {}, {}},
        {screen(2, "DP-2", {4, 0, 4, 4}), dir.filePath("missing.png"), {}, {}},
        {screen(3, "DP-3", {8, 0, 4, 4}), "relative.png", {}, {}},
        {screen(4, "DP-4", {12, 0, 4, 4}), good, {}, {}},
        {screen(5, "DP-5", {16, 0, 4, 4}), good, dir.filePath("missing-dark.png"), {}},
        {screen(6, "DP-6", {20, 0, 4, 4}), good, good, {PictureScaling::Stretch}},
    };
    const QList<DesktopPictureOutcome> outcomes = setter.setDesktopImages(requests);
    ASSERT_EQ(outcomes.size(), requests.size());
    for (qsizetype i = 0; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i].screen, requests[i].screen);
    EXPECT_TRUE(outcomes[0].ok());
    EXPECT_TRUE(outcomes[1].error.contains("does not exist"));
    EXPECT_TRUE(outcomes[2].error.contains("not absolute"));
    EXPECT_EQ(outcomes[3].error, "the desktop said no");
    // One bad file fails the whole request: the light picture good.png is fine here.
    EXPECT_TRUE(outcomes[4].error.contains("missing-dark.png"));
    EXPECT_TRUE(outcomes[5].ok());
    // Only the requests that passed the checks reach the backend.
    ASSERT_EQ(setter.calls.size(), 1);
    // Display 4 is in the list because the backend has to see a request to refuse it. It is
    // missing from current, which holds displays 1 and 6.
    EXPECT_EQ(setter.calls[0], (QList<DesktopPictureRequest>{requests[0], requests[3], requests[5]}));
    EXPECT_EQ(setter.current.keys().size(), 2);
    EXPECT_EQ(setter.current.value(6).options.scaling, PictureScaling::Stretch);
}

TEST(PictureCanvas, LaysScreensOutOnOneCanvasTopDown)
{
    // y up: B stands higher than A, C lower and to the left.
    const QList<ScreenInfo> screens = {screen(1, "A", {0, 0, 1920, 1080}), screen(2, "B", {1920, 200, 1280, 1024}),
                                       screen(3, "C", {-1024, -300, 1024, 768})};
    // The bounding box runs from x -1024 (C) to 3200 (right edge of B) and from y -300 (C) to 1224
    // (top of B), hence 4224 by 1524. A rect's y is the box top minus the screen's top: 1224 -
    // 1080 = 144 for A, 1224 - 468 = 756 for C.
    const PictureCanvas::Layout layout = PictureCanvas::layout(screens);
    EXPECT_EQ(layout.canvasSize, QSize(4224, 1524));
    EXPECT_EQ(layout.rects, (QList<QRect>{QRect(1024, 144, 1920, 1080), QRect(2944, 0, 1280, 1024),
                                          QRect(0, 756, 1024, 768)}));

    // Mixed scales: the canvas takes the largest one.
    const PictureCanvas::Layout hidpi =
        PictureCanvas::layout({screen(1, "A", {0, 0, 1440, 900}, 2.0), screen(2, "B", {1440, 0, 1920, 1080})});
    // The frames span 3360 by 1080 and are doubled by the scale 2.0 of A, B included. A is lower
    // by (1080 - 900) * 2 = 360 rows, as both frames share their bottom edge.
    EXPECT_EQ(hidpi.canvasSize, QSize(6720, 2160));
    EXPECT_EQ(hidpi.rects, (QList<QRect>{QRect(0, 360, 2880, 1800), QRect(2880, 0, 3840, 2160)}));
}

TEST(PictureCanvas, MatchesDisplaysByIdThenConnector)
{
    // The second entry has id 0, so there the connector name decides. The first has a real id, so
    // id 7 finds it under another connector name, while id 8 on DP-1 does not.
    const QList<ScreenInfo> screens = {screen(7, "DP-1", {}), screen(0, "HDMI-1", {})};
    EXPECT_EQ(PictureCanvas::indexOfScreen(screens, screen(7, "other", {})), 0);
    EXPECT_EQ(PictureCanvas::indexOfScreen(screens, screen(9, "HDMI-1", {})), 1);
    // Another monitor on the same connector is another display.
    EXPECT_EQ(PictureCanvas::indexOfScreen(screens, screen(8, "DP-1", {})), -1);
}

TEST(PictureCanvas, CompositionRowsAreWhatDrawingTheSlicesGives)
{
    // Screens of different heights leave a gap; the base stands for the
    // picture kept from before; the parts overlap, the later one on top.
    const QSize size(70, 40);
    const auto noise = [](QSize s, int seed) {
        QImage image(s, QImage::Format_RGB32);
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + seed) & 0xff, (y * 13 + seed) & 0xff, (x * y + seed) & 0xff));
        return image;
    };
    // Parts 1 and 2 overlap in columns 25 to 29, rows 10 to 29. Columns 30 to 49 in rows 0 to 9,
    // and columns 30 to 69 in rows 30 to 39, belong to no part and must show the base or black.
    const QList<PictureCanvas::Composition::Part> parts = {{noise({30, 40}, 1), QRect(0, 0, 30, 40)},
                                                           {noise({25, 20}, 2), QRect(25, 10, 25, 20)},
                                                           {noise({20, 30}, 3), QRect(50, 0, 20, 30)}};
    for (const bool withBase : {false, true}) {
        const QImage base = withBase ? noise(size, 9) : QImage();
        QImage drawn = withBase ? base.copy() : QImage(size, QImage::Format_RGB32);
        // A QImage made from a size alone has undefined pixels, so the gaps need a known colour
        // before they are compared.
        if (!withBase)
            drawn.fill(Qt::black);
        {
            QPainter painter(&drawn);
            for (const auto& part : parts) {
                ASSERT_TRUE(PictureCanvas::drawsAsCopy(part.picture, part.rect));
                PictureCanvas::drawPicture(painter, part.picture, part.rect, PictureScaling::Fill);
            }
        }
        const PictureCanvas::Composition composition{size, base, parts};
        // Holds red, green and blue bytes for one row and is reused, so row must write the gaps
        // too: bytes it skipped would still be those of the row before.
        std::vector<unsigned char> rgb(std::size_t(size.width()) * 3);
        for (int y = 0; y < size.height(); ++y) {
            composition.row(y, rgb.data());
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = drawn.pixel(x, y);
                const std::size_t i = 3 * std::size_t(x);
                ASSERT_EQ(qRgb(rgb[i], rgb[i + 1], rgb[i + 2]), p) << x << "," << y << " base " << withBase;
            }
        }
    }
    // Only opaque pictures of exactly the target's size are copied.
    EXPECT_FALSE(PictureCanvas::drawsAsCopy(noise({30, 40}, 1), QRect(0, 0, 31, 40)));
    EXPECT_FALSE(PictureCanvas::drawsAsCopy(noise({30, 40}, 1).convertToFormat(QImage::Format_ARGB32), QRect(0, 0, 30, 40)));
}
