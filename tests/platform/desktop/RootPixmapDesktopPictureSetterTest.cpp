/*
 * Runs the picture setter against a private Xvfb server and checks what is left on the root
 * window. The setter and the RootReader use separate connections, so the reader sees only what the
 * server itself keeps: the pixels, the two pixmap properties and the pixmap they name. X errors
 * are counted in globals shared by the handler and the reader, which lets a test ask about a freed
 * pixmap without ending the process. Further tests cover a server that cannot be reached and the
 * token that tells one server's life from the next.
 */
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"
#include "support/TestScreens.h"
#include "support/XvfbServer.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace lunessa;
using lunessa::test::screen;
using lunessa::test::XvfbServer;

namespace {

int g_xErrors = 0;
unsigned char g_lastXError = 0;
// Xlib's default handler exits the process on a protocol error. This one counts the error and
// returns, so a request on a freed pixmap becomes a result that can be tested.
int countXError(Display*, XErrorEvent* e)
{
    ++g_xErrors;
    g_lastXError = e->error_code;
    return 0;
}

// Reads the root window back on a connection of the test's own.
class RootReader {
public:
    explicit RootReader(const QString& display)
        : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        // The handler belongs to the whole process, not to this connection, so the previous one is
        // kept and put back by the destructor.
        m_previous = XSetErrorHandler(countXError);
    }
    ~RootReader()
    {
        if (m_display)
            XCloseDisplay(m_display);
        XSetErrorHandler(m_previous);
    }
    bool ok() const { return m_display != nullptr; }
    Window root() const { return DefaultRootWindow(m_display); }

    // Returns an invalid colour when the image cannot be fetched, which differs from every colour
    // the tests expect.
    QColor colourAt(int x, int y)
    {
        XImage* image = XGetImage(m_display, root(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return {};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so the pixel
        // 0xffff00 reads as yellow. This holds for a visual with eight bits per channel in that
        // order.
        return QColor(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
    }

    // Gives 0 when the property is absent or of another type: the call still succeeds then, but
    // returns no items.
    Pixmap property(const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Pixmap pixmap = 0;
        const Atom atom = XInternAtom(m_display, name, False);
        if (XGetWindowProperty(m_display, root(), atom, 0, 1, False, XA_PIXMAP, &type, &format, &items, &after, &data)
                == Success
            && items == 1)
            pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pixmap;
    }

    // True when the server still knows the pixmap.
    bool exists(Pixmap pixmap)
    {
        // Errors of earlier requests arrive before the count is cleared, so they are not blamed on
        // this pixmap. The count is cleared again at the end because a BadDrawable is an expected
        // answer here.
        XSync(m_display, False);
        g_xErrors = 0;
        Window r = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, b = 0, d = 0;
        XGetGeometry(m_display, pixmap, &r, &x, &y, &w, &h, &b, &d);
        XSync(m_display, False);
        const bool known = g_xErrors == 0;
        g_xErrors = 0;
        return known;
    }

private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

} // namespace

TEST(RootPixmapDesktopPictureSetter, PaintsEachMonitorAndFreesThePreviousPixmap)
{
    XvfbServer server;
    QString why;
    if (!server.start(QSize(5760, 1080), &why))
        GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
    ASSERT_TRUE(server.setMonitors({{"LEFT", QRect(0, 0, 1920, 1080), QSize(509, 286)},
                                    {"MID", QRect(1920, 0, 1920, 1080), QSize(509, 286)},
                                    {"RIGHT", QRect(3840, 0, 1920, 1080), QSize(509, 286)}},
                                   &why))
        << why.toStdString();

    QTemporaryDir dir;
    auto solid = [&](const QString& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QList<ScreenInfo> screens = {screen(1, "LEFT", {0, 0, 1920, 1080}), screen(2, "MID", {1920, 0, 1920, 1080}),
                                       screen(3, "RIGHT", {3840, 0, 1920, 1080})};
    RootPixmapDesktopPictureSetter setter(server.display());
    RootReader reader(server.display());
    ASSERT_TRUE(reader.ok());

    auto outcomes = setter.setDesktopImages({{screens[0], solid("r.png", {1920, 1080}, Qt::red), {}, {}},
                                             {screens[1], solid("g.png", {1920, 1080}, Qt::green), {}, {}},
                                             {screens[2], solid("b.png", {1920, 1080}, Qt::blue), {}, {}}});
    for (const auto& o : outcomes)
        EXPECT_TRUE(o.ok()) << o.error.toStdString();
    const Pixmap first = reader.property("_XROOTPMAP_ID");
    ASSERT_NE(first, Pixmap(0));
    EXPECT_EQ(reader.property("ESETROOT_PMAP_ID"), first);
    EXPECT_TRUE(reader.exists(first));  // retained after the setter's connection closed
    // Positions within one monitor, shifted by its left edge below. For MID, 1920 + 1919 = 3839 is
    // its last column, right beside RIGHT at 3840, so a picture that is off by one pixel shows up.
    const QList<QPoint> corners = {{0, 0}, {1919, 1079}, {960, 540}};
    for (const QPoint& p : corners) {
        EXPECT_EQ(reader.colourAt(p.x(), p.y()), QColor(Qt::red));
        EXPECT_EQ(reader.colourAt(1920 + p.x(), p.y()), QColor(Qt::green));
        EXPECT_EQ(reader.colourAt(3840 + p.x(), p.y()), QColor(Qt::blue));
    }

    // Only MID changes, from a picture of another size (filled, not tiled);
    // an unknown monitor is refused by name. The first pixmap is freed.
    outcomes = setter.setDesktopImages({{screens[1], solid("y.png", {960, 540}, Qt::yellow), {}, {}},
                                        {screen(4, "NOWHERE", {5760, 0, 10, 10}), dir.filePath("r.png"), {}, {}}});
    EXPECT_TRUE(outcomes[0].ok()) << outcomes[0].error.toStdString();
    EXPECT_TRUE(outcomes[1].error.contains("NOWHERE")) << outcomes[1].error.toStdString();
    const Pixmap second = reader.property("_XROOTPMAP_ID");
    EXPECT_NE(second, first);
    EXPECT_EQ(reader.property("ESETROOT_PMAP_ID"), second);
    EXPECT_FALSE(reader.exists(first));
    EXPECT_TRUE(reader.exists(second));
    // The yellow picture is only 960 by 540, so yellow at (1919, 1079) shows that it was enlarged.
    // Red and blue must survive although the new pixmap was set with a picture for MID alone.
    for (const QPoint& p : corners) {
        EXPECT_EQ(reader.colourAt(p.x(), p.y()), QColor(Qt::red));
        EXPECT_EQ(reader.colourAt(1920 + p.x(), p.y()), QColor(Qt::yellow));
        EXPECT_EQ(reader.colourAt(3840 + p.x(), p.y()), QColor(Qt::blue));
    }
    // The last exists() call left the count at zero, so this covers the colour reads made since
    // then.
    EXPECT_EQ(g_xErrors, 0);
}

TEST(RootPixmapDesktopPictureSetter, ExplainsAMissingServer)
{
    RootPixmapDesktopPictureSetter setter(":4321");
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    const QString reason = setter.setDesktopImage({screen(1, "LEFT", {0, 0, 4, 4}), dir.filePath("a.png"), {}, {}});
    EXPECT_TRUE(reason.contains("cannot connect to the X server :4321")) << reason.toStdString();
}

// The root's picture dies with the X server: the session token lasts exactly
// as long, whoever asks, and a new server has another.
TEST(RootPixmapDesktopPictureSetter, TellsOneXServersLifeFromTheNext)
{
    QString why;
    QString first;
    {
        // The inner block ends this server's life before the next one starts; only the token is
        // carried out of it.
        XvfbServer server;
        if (!server.start(QSize(640, 480), &why))
            GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
        first = RootPixmapDesktopPictureSetter(server.display()).pictureSession().value_or(QString());
        EXPECT_FALSE(first.isEmpty());
        // A second setter has its own state, so an equal token must come from the server.
        EXPECT_EQ(RootPixmapDesktopPictureSetter(server.display()).pictureSession(), first);
    }
    XvfbServer next;
    // The first server has already shown that Xvfb runs here, so a failure now is an error and no
    // reason to skip.
    ASSERT_TRUE(next.start(QSize(640, 480), &why)) << why.toStdString();
    const std::optional<QString> second = RootPixmapDesktopPictureSetter(next.display()).pictureSession();
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->isEmpty());
    EXPECT_NE(*second, first);
}
