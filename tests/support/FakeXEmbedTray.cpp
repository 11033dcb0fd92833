/*
 * Acts as a system tray on its own X connection by owning the tray selection through a tiny window
 * that is never mapped. Callers check isConnected() before start(), which uses the display
 * unchecked. The window id doubles as the running flag for stop().
 */
#include "support/FakeXEmbedTray.h"

#include <X11/Xlib.h>

namespace lunessa::test {

namespace {
Display* dpy(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

FakeXEmbedTray::FakeXEmbedTray(const QString& display)
    : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
{ }

FakeXEmbedTray::~FakeXEmbedTray()
{
    if (m_display)
        XCloseDisplay(dpy(m_display));
}

void FakeXEmbedTray::start()
{
    Display* d = dpy(m_display);
    const Window root = DefaultRootWindow(d);
    m_window = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    // Ownership comes before the announcement, so a client reacting to the message already finds
    // the owner.
    XSetSelectionOwner(d, selection, m_window, CurrentTime);
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(d, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = long(selection);
    manager.xclient.data.l[2] = long(m_window);
    XSendEvent(d, root, False, StructureNotifyMask, &manager);
    // Xlib queues requests, and nothing here reads events that would send them.
    XFlush(d);
}

void FakeXEmbedTray::stop()
{
    // Makes a repeated stop, or one before start(), harmless.
    if (m_window == 0)
        return;
    XDestroyWindow(dpy(m_display), m_window);
    XFlush(dpy(m_display));
    m_window = 0;
}

} // namespace lunessa::test
