#pragma once

#include "platform/screens/ScreenSource.h"
#include "platform/x11/RandrDisplay.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QScreen;

namespace lunessa {

class CompositorBackend;
class X11Connection;

// The screens of the running session.
//
// On X11 (Qt's xcb platform) the list comes from RandR over our own
// connection: one screen per RandR monitor, pixel rectangles and EDID as the
// server has them (Qt's geometry is scaled there and its EDID texts are cut).
// Points are the root window's pixels on X11, so the backing scale factor is 1.
// In a Wayland session whose compositor has a configuration interface of its
// own (GNOME, KDE Plasma, sway) the list comes from the compositor, for a
// Wayland client and an Xwayland client alike: names are the compositor's
// output names (never Xwayland's XWAYLAND0..n), frames its layout, and pixel
// sizes the current modes' (Qt reports a GNOME monitor at scale 2 in the
// physical layout with twice its pixels, and a fractional scale rounded up).
// Elsewhere (other Wayland compositors, offscreen) the list comes from Qt's
// screens. On Wayland the EDID is read from /sys/class/drm by connector name.
//
// screensChanged() is emitted once per burst of Qt's screen signals (screen
// added or removed, primary screen changed, a screen's geometry or physical
// size changed), after the event loop has delivered them all. On X11 the
// server's own RandR and root-window events count too: Qt 6.4 updates a
// RandR monitor that moved without announcing it.
class PlatformScreenSource : public ScreenSource {
    Q_OBJECT
public:
    enum class Backend {
        Automatic, // RandR on xcb, Qt's screens otherwise
        RandR,     // RandR of `x11Display` (tests)
        Qt,        // Qt's screens
    };



    explicit PlatformScreenSource(QObject* parent = nullptr);
    PlatformScreenSource(Backend backend, const QString& x11Display, QObject* parent = nullptr);
    // The screens of a compositor's output list (tools and tests).
    PlatformScreenSource(std::unique_ptr<CompositorBackend> compositor, QObject* parent = nullptr);
    ~PlatformScreenSource() override;

    QList<ScreenInfo> screens() const override;

    // Whether the screens come from RandR.
    bool usesRandr() const { return m_x11 != nullptr; }
    // The compositor the screens come from ("gnome", "kde", "sway"); empty for none.
    QString compositorName() const;

    // The conversions, for tests: RandR displays (main first) to screens,
    // mirrors left out.
    static QList<ScreenInfo> screensFromRandr(const QList<RandrDisplay>& displays);

private Q_SLOTS:
    void scheduleChanged();

private:
    void watchQtScreens();
    QList<ScreenInfo> screensFromQt() const;
    void watch(QScreen* screen);

    void watchX11Events();
    void readX11Events();

    std::unique_ptr<CompositorBackend> m_compositor;
    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<X11Connection> m_x11Events; // a connection of its own, so reads never eat its events
    QString m_drmRoot = QStringLiteral("/sys/class/drm");
    bool m_readDrmEdid = false;
    bool m_changePending = false;
    int m_randrEventBase = 0;
};

} // namespace lunessa
