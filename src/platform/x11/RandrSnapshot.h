#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace lunessa {

// The whole RandR configuration of one X screen at one moment: what a
// configuration transaction plans against and what it rolls back to.
// XIDs are kept as plain numbers so that Xlib's headers stay out of here.
struct RandrSnapshot {
    using XId = unsigned long;

    struct Mode {
        XId id = 0;
        QString name;
        int width = 0;
        int height = 0;
        double refreshRate = 0.0; // Hz; 0 when the timings are unknown
        bool interlaced = false;
        bool doubleScan = false;
        bool operator==(const Mode&) const = default;
    };
    struct Crtc {
        XId id = 0;
        QRect rect;              // root-window pixels, rotation applied; empty when off
        XId mode = 0;            // 0 = off
        int rotation = 1;        // RR_Rotate_0 and friends
        QList<XId> outputs;
        bool operator==(const Crtc&) const = default;
    };
    struct Output {
        XId id = 0;
        QString name;
        bool connected = false;
        bool nonDesktop = false;
        XId crtc = 0;
        QList<XId> modes;
        QSize mm;
        QByteArray edid;
        bool operator==(const Output&) const = default;
    };
    struct Monitor {
        unsigned long nameAtom = 0;
        QString name;
        bool primary = false;
        bool automatic = false;  // made by the server for an output; follows its CRTC
        QRect rect;              // root-window pixels
        QSize mm;
        QList<XId> outputs;
        bool operator==(const Monitor&) const = default;
    };

    QSize screenSize;            // the root window (framebuffer) in pixels
    QSize screenSizeMM;
    QSize minScreenSize;
    QSize maxScreenSize;
    unsigned long configTimestamp = 0;
    XId primaryOutput = 0;
    QList<Mode> modes;
    QList<Crtc> crtcs;
    QList<Output> outputs;
    QList<Monitor> monitors;     // active monitors in the server's order

    // Reads the configuration of the default screen. nullopt when the server
    // has no RandR 1.2 or a request fails. Monitors need RandR 1.5; an older
    // server gets one automatic monitor per lit CRTC. Give it a connection of
    // our own (X11Connection), never Qt's: it takes in the connection's
    // pending events to keep Xlib's idea of the screen size current.
    static std::optional<RandrSnapshot> read(Display* dpy);

    const Mode* mode(XId id) const;
    const Crtc* crtc(XId id) const;
    const Output* output(XId id) const;

    bool operator==(const RandrSnapshot&) const = default;
};

} // namespace lunessa
