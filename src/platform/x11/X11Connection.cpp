/*
 * Opens a separate X connection and records X errors per connection. Xlib has a single error
 * handler for the whole process, so the traps form a linked stack sharing one handler, which
 * searches from the innermost trap outwards for one that watches the failing display. Traps must
 * therefore be destroyed in the reverse order of their creation, as local variables are.
 */
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace lunessa {

namespace {
using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
// Head of the trap stack; each trap links to the next outer one through m_outer.
X11ErrorTrap* innermostTrap = nullptr;
} // namespace

struct X11ErrorTrapAccess {
    static int handle(Display* display, XErrorEvent* event)
    {
        for (X11ErrorTrap* trap = innermostTrap; trap; trap = trap->m_outer) {
            if (trap->m_display != display)
                continue;
            // Only the first error is kept, as later ones are often just its consequences. After
            // clear() the next error is recorded again.
            if (trap->m_errorCode == 0) {
                char text[256] = {};
                XGetErrorText(display, event->error_code, text, sizeof text - 1);
                // Zero means "no error" in m_errorCode, so an event with code 0 is stored as -1.
                trap->m_errorCode = event->error_code ? event->error_code : -1;
                trap->m_description = QStringLiteral("%1 (request %2.%3)")
                                          .arg(QString::fromLocal8Bit(text))
                                          .arg(event->request_code)
                                          .arg(event->minor_code);
            }
            return 0;
        }
        // Not ours: hand it on to whoever was there before the outermost trap.
        X11ErrorTrap* outermost = innermostTrap;
        // Inner traps saved this very function as their previous handler, and calling that would
        // recurse without end. Only the outermost one holds the foreign handler.
        while (outermost && outermost->m_outer)
            outermost = outermost->m_outer;
        auto previous = outermost ? reinterpret_cast<XErrorHandlerFn>(outermost->m_previousHandler) : nullptr;
        return previous ? previous(display, event) : 0;
    }
};

X11Connection::X11Connection(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return;
    // DisplayString() gives the name actually used, so m_name is filled even when the argument was
    // empty.
    m_name = QString::fromLocal8Bit(DisplayString(m_display));
    // Xlib updates the root window's size it reports only from screen-change
    // events; ask for them from the start (RandrSnapshot takes them in).
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(m_display, &eventBase, &errorBase))
        XRRSelectInput(m_display, DefaultRootWindow(m_display), RRScreenChangeNotifyMask);
}

X11Connection::~X11Connection()
{
    if (m_display)
        XCloseDisplay(m_display);
}

QString X11Connection::qtDisplayName()
{
#if QT_CONFIG(xcb)
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (Display* display = x11->display())
                return QString::fromLocal8Bit(DisplayString(display));
    }
#endif
    return {};
}

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display), m_outer(innermostTrap)
{
    // Requests sent before the trap must not report into it.
    if (m_display)
        XSync(m_display, False);
    m_previousHandler = reinterpret_cast<void*>(XSetErrorHandler(&X11ErrorTrapAccess::handle));
    innermostTrap = this;
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors of requests still in flight must arrive while this trap is on the stack; afterwards
    // they would go to an outer trap or the previous handler.
    if (m_display)
        XSync(m_display, False);
    innermostTrap = m_outer;
    XSetErrorHandler(reinterpret_cast<XErrorHandlerFn>(m_previousHandler));
}

bool X11ErrorTrap::sync()
{
    if (m_display)
        XSync(m_display, False);
    return !hasError();
}

} // namespace lunessa
