/*
 * Lists the session's screens from a compositor, from RandR or from Qt, and merges the change
 * notices of these sources into one signal. The constructors settle the preferred source, and
 * screens() reads it afresh on each call, turning to Qt's list when the read fails. Qt's screen
 * signals are watched whichever source was chosen. The notices meet in scheduleChanged(), which
 * emits screensChanged() later from the event loop.
 */
#include "platform/session/PlatformScreenSource.h"

#include "platform/compositors/CompositorOutputs.h"
#include "platform/screens/DisplayIds.h"
#include "platform/screens/Edid.h"
#include "platform/session/PlatformDisplayServices.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"
#include "platform/x11/RandrSnapshot.h"
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace lunessa {

PlatformScreenSource::PlatformScreenSource(QObject* parent) : PlatformScreenSource(Backend::Automatic, {}, parent) {}

// At most one of m_compositor and m_x11 is set when this returns. With Backend::Qt, or when the X
// server cannot be reached, both stay null and screens() goes straight to Qt's list.
PlatformScreenSource::PlatformScreenSource(Backend backend, const QString& x11Display, QObject* parent)
    : ScreenSource(parent)
{
    const QString platform = QGuiApplication::platformName();
    if (backend == Backend::Automatic)
        m_compositor = createCompositorBackend(true);
    if (m_compositor) {
        qCInfo(lcDisplays).noquote() << QStringLiteral("Screens come from %1").arg(m_compositor->name());
        m_compositor->watchChanges(this, SLOT(scheduleChanged()));
    } else if (backend == Backend::RandR || (backend == Backend::Automatic && platform == QLatin1String("xcb"))) {
        m_x11 = std::make_unique<X11Connection>(x11Display.isEmpty() ? X11Connection::qtDisplayName() : x11Display);
        if (!m_x11->isOpen()) {
            qCWarning(lcDisplays) << "Cannot connect to the X server; using Qt's screen list";
            m_x11.reset();
        } else {
            watchX11Events();
        }
    }
    // This follows the client's own platform, not the session type: an Xwayland client's Qt screen
    // names would match no DRM connector.
    m_readDrmEdid = platform.startsWith(QLatin1String("wayland"));
    watchQtScreens();
}

// A null compositor is accepted and leaves Qt's list as the source. m_readDrmEdid stays false
// here, so a fallback to that list carries no EDIDs.
PlatformScreenSource::PlatformScreenSource(std::unique_ptr<CompositorBackend> compositor, QObject* parent)
    : ScreenSource(parent)
    , m_compositor(std::move(compositor))
{
    if (m_compositor)
        m_compositor->watchChanges(this, SLOT(scheduleChanged()));
    watchQtScreens();
}

QString PlatformScreenSource::compositorName() const
{
    return m_compositor ? m_compositor->name() : QString();
}

void PlatformScreenSource::watchQtScreens()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The loop below covers the screens present now; later ones need their own geometry
        // signals connected as they arrive.
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watch(screen);
            scheduleChanged();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &PlatformScreenSource::scheduleChanged);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &PlatformScreenSource::scheduleChanged);
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
    }
}

// Defined here because the header only declares the compositor and connection classes, and
// std::unique_ptr needs their full types to delete them.
PlatformScreenSource::~PlatformScreenSource() = default;

// Failure here is not fatal: without a second connection or the RandR extension, the list still
// comes from m_x11, and changes are announced by Qt's signals alone.
void PlatformScreenSource::watchX11Events()
{
    m_x11Events = std::make_unique<X11Connection>(m_x11->name());
    Display* dpy = m_x11Events->display();
    if (!dpy) {
        m_x11Events.reset();
        return;
    }
    int errorBase = 0;
    if (!XRRQueryExtension(dpy, &m_randrEventBase, &errorBase)) {
        m_x11Events.reset();
        return;
    }
    const Window root = DefaultRootWindow(dpy);
    // Monitors set by hand change only the root window (ConfigureNotify);
    // CRTCs, outputs and their properties (EDID) send RandR events.
    XSelectInput(dpy, root, StructureNotifyMask);
    XRRSelectInput(dpy, root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask
                       | RROutputPropertyNotifyMask);
    XSync(dpy, False);
    auto* notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &PlatformScreenSource::readX11Events);
    // XSync may have moved events from the socket into Xlib's queue already. The notifier watches
    // only the socket, so these must be drained by hand.
    readX11Events();
}

void PlatformScreenSource::readX11Events()
{
    Display* dpy = m_x11Events->display();
    const Window root = DefaultRootWindow(dpy);
    bool changed = false;
    // The queue has to be emptied on each call, since events left in it would not wake the
    // notifier again.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        // Other clients may send anything to the root window (a window
        // manager's ping answered there, say): only the root window's own
        // configuration and the RandR events selected above change screens.
        // A synthetic event is another client's word, not the server's.
        if (event.xany.send_event)
            continue;
        // RandR's event numbers start at a base that the server assigns. With a base of 89, type
        // 90 gives 1, which is RRNotify, the event that carries the CRTC, output and property
        // changes.
        const int randr = event.type - m_randrEventBase;
        if (event.type == ConfigureNotify ? event.xconfigure.window == root
                                          : randr == RRScreenChangeNotify || randr == RRNotify) {
            // Xlib keeps its own record of the screen size, which it updates only when handed
            // these events.
            XRRUpdateConfiguration(&event);
            changed = true;
        }
    }
    if (changed)
        scheduleChanged();
}

void PlatformScreenSource::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &PlatformScreenSource::scheduleChanged);
    connect(screen, &QScreen::physicalSizeChanged, this, &PlatformScreenSource::scheduleChanged);
}

void PlatformScreenSource::scheduleChanged()
{
    // One change on the system arrives as several of Qt's signals; announce
    // it once, when they have all been delivered.
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal goes out, so that a change noticed while receivers run
        // schedules another announcement instead of being lost.
        m_changePending = false;
        Q_EMIT screensChanged();
    });
}

QList<ScreenInfo> PlatformScreenSource::screens() const
{
    if (m_compositor) {
        const std::optional<QList<CompositorOutput>> outputs = m_compositor->readOutputs();
        // An empty list counts as a failed read here, whereas a RandR snapshot that was read is
        // used even if it yields no screens.
        if (outputs && !outputs->isEmpty())
            return screensFromCompositor(*outputs, drmEdidLookup(m_drmRoot));
        qCWarning(lcDisplays) << "The compositor listed no outputs; using Qt's screen list";
    }
    if (m_x11) {
        const std::optional<RandrSnapshot> snapshot = RandrSnapshot::read(m_x11->display());
        if (snapshot)
            return screensFromRandr(randrDisplays(*snapshot));
        qCWarning(lcDisplays) << "Cannot read the RandR configuration; using Qt's screen list";
    }
    return screensFromQt();
}

QList<ScreenInfo> PlatformScreenSource::screensFromRandr(const QList<RandrDisplay>& displays)
{
    QList<ScreenInfo> list;
    if (displays.isEmpty())
        return list;
    // As a QRectF its bottom() is y + height; QRect's would be one less. With a main display of
    // 1920x1080 at the origin, one of 1280x1024 at (1920, 0) gets the frame y 1080 - 1024 = 56.
    const QRectF main(displays.first().rect);
    for (const RandrDisplay& d : displays) {
        if (d.mirrorOf)
            continue;
        ScreenInfo s;
        s.displayID = d.id;
        s.frame = frameInScreenSpace(QRectF(d.rect), main);
        s.pixelSize = d.rect.size();
        s.backingScaleFactor = 1.0;
        s.localizedName = d.localizedName;
        s.connectorName = d.connector;
        s.edid = d.edid;
        s.nativeRect = d.rect;
        s.physicalSize = QSizeF(d.mm);
        list.append(s);
    }
    return list;
}

// Works in two passes, because the IDs are assigned from the whole set of sources and the frames
// need the main screen's rectangle. `sources` and `list` must grow together, since ids[i] is given
// to list[i].
QList<ScreenInfo> PlatformScreenSource::screensFromQt() const
{
    const QList<QScreen*> qscreens = QGuiApplication::screens();
    QList<ScreenInfo> list;
    QList<DisplayIdSource> sources;
    for (QScreen* screen : qscreens) {
        const QRect g = screen->geometry();
        // Equal geometry marks a mirror, and the screen listed first stands for the set. Skipping
        // it before either list is appended to keeps their indexes in step.
        if (std::any_of(list.begin(), list.end(), [&](const ScreenInfo& s) { return s.nativeRect == g; }))
            continue; // a mirror of a screen already listed
        ScreenInfo s;
        s.connectorName = screen->name();
        s.nativeRect = g;
        s.backingScaleFactor = screen->devicePixelRatio();
        s.pixelSize = QSize(pixelsForPoints(g.width(), s.backingScaleFactor),
                            pixelsForPoints(g.height(), s.backingScaleFactor));
        s.physicalSize = screen->physicalSize();
        if (m_readDrmEdid)
            s.edid = readConnectorEdid(s.connectorName, m_drmRoot);
        // The name is taken from the EDID first, then from a fixed label for a built-in panel,
        // then from Qt's model, and last from the connector.
        s.localizedName = edidMonitorName(s.edid);
        if (s.localizedName.isEmpty()) {
            QString model = screen->model().trimmed();
            // A model such as "ABC--" becomes "ABC"; one made of hyphens alone becomes empty, and
            // the connector name takes its place.
            while (model.endsWith(QLatin1Char('-')))
                model.chop(1);
            if (isBuiltinConnector(s.connectorName))
                s.localizedName = tr("Built-in Display");
            else
                s.localizedName = model.isEmpty() ? s.connectorName : model;
        }
        const std::optional<DisplayIdentity> identity = edidIdentity(s.edid);
        // Without an EDID identity the key text is empty, which leaves the connector name as the
        // only thing to tell the screen by.
        sources.append({identity ? displayKeyText(*identity) : QString(), s.connectorName});
        list.append(s);
    }
    const QList<DisplayID> ids = assignDisplayIds(sources);
    const QRectF main = list.isEmpty() ? QRectF() : QRectF(list.first().nativeRect);
    for (qsizetype i = 0; i < list.size(); ++i) {
        list[i].displayID = ids[i];
        list[i].frame = frameInScreenSpace(QRectF(list[i].nativeRect), main);
    }
    return list;
}

} // namespace lunessa
