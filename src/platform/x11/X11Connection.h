#pragma once

#include <QString>

// Xlib types without pulling Xlib's macros (None, Bool, Status, ...) into
// every file that includes this header.
typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace lunessa {

// Our own connection to the X server, separate from Qt's, closed when the
// object goes away. Qt's connection is never used for requests of ours.
// It asks for RandR's screen-change events from the start, so that the
// root window's size Xlib reports can be kept current (RandrSnapshot::read).
class X11Connection {
public:
    // Opens `displayName` (":1"), or $DISPLAY when empty. Check isOpen().
    explicit X11Connection(const QString& displayName = QString());
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // The X display that Qt's xcb platform talks to (it may come from
    // -display rather than $DISPLAY); empty when Qt is not on xcb.
    static QString qtDisplayName();

    bool isOpen() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    QString name() const { return m_name; }

private:
    Display* m_display = nullptr;
    QString m_name;
};

// Catches the X errors of one connection while it exists. Xlib's default
// handler ends the process; with a trap in place an error is recorded and the
// caller decides. Errors of other connections go to the handler that was
// installed before. Use on the GUI thread only; traps may nest.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to process every request sent so far (XSync), so
    // their errors have arrived. True when none was caught.
    bool sync();
    bool hasError() const { return m_errorCode != 0; }
    void clear() { m_errorCode = 0; m_description.clear(); }
    // "BadMatch (request 140.21)" of the first error caught, empty when none.
    QString description() const { return m_description; }

private:
    friend struct X11ErrorTrapAccess;
    Display* m_display;
    X11ErrorTrap* m_outer;
    void* m_previousHandler;
    int m_errorCode = 0;
    QString m_description;
};

} // namespace lunessa
