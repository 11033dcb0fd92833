// The XEmbed system tray is the owner of the _NET_SYSTEM_TRAY_S<screen>
// selection: the watch sees one that starts later (it announces itself to
// the root window) and one that goes (its window is destroyed).

#include "platform/desktop/TrayWatch.h"
#include "support/EventLoopWait.h"
#include "support/XvfbServer.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

using namespace lunessa;

TEST(TrayWatch, AnXEmbedTrayThatStartsLaterAndGoesIsFollowed)
{
    test::XvfbServer server;
    QString why;
    ASSERT_TRUE(server.start({640, 480}, &why)) << why.toStdString();
    TrayWatch watch(QDBusConnection(QString()), server.display());
    int changes = 0;
    QObject::connect(&watch, &TrayWatch::availableChanged, [&] { ++changes; });
    watch.start();
    EXPECT_FALSE(watch.isAvailable());

    // A tray starts: it takes the selection and tells the root window.
    Display* tray = XOpenDisplay(server.display().toLocal8Bit().constData());
    ASSERT_NE(tray, nullptr);
    const Window root = DefaultRootWindow(tray);
    const Window window = XCreateSimpleWindow(tray, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(tray, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(tray, selection, window, CurrentTime);
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(tray, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = long(selection);
    manager.xclient.data.l[2] = long(window);
    XSendEvent(tray, root, False, StructureNotifyMask, &manager);
    XFlush(tray);
    EXPECT_TRUE(test::processEventsUntil([&] { return watch.isAvailable(); }, 5000, 5));
    EXPECT_EQ(changes, 1);

    // The tray goes.
    XDestroyWindow(tray, window);
    XFlush(tray);
    EXPECT_TRUE(test::processEventsUntil([&] { return !watch.isAvailable(); }, 5000, 5));
    EXPECT_EQ(changes, 2);
    XCloseDisplay(tray);
}
