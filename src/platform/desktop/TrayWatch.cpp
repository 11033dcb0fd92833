/*
 * Tells whether the session has a tray, from two independent sources: a StatusNotifier watcher
 * with a host on D-Bus, and the owner of the system tray selection on X11. start() subscribes to
 * changes in each source that can be reached and then asks for its present state. Each source
 * keeps its own flag, and a change in either emits availableChanged().
 */
#include "platform/desktop/TrayWatch.h"

#include "platform/system/SessionBus.h"
#include "platform/x11/X11Connection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace lunessa {

namespace {
const QString kWatcherPath = QLatin1String(TrayWatch::watcherPath);
const QString kWatcherInterface = QLatin1String(TrayWatch::watcherInterface);
constexpr int kCallTimeoutMs = 5000;
} // namespace

TrayWatch::TrayWatch(QDBusConnection bus, QString xDisplay, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_xDisplay(std::move(xDisplay))
{
}

TrayWatch::~TrayWatch() = default;

std::unique_ptr<TrayWatch> TrayWatch::forSession()
{
    // With no session bus announced, an unconnected QDBusConnection is passed, and start() skips
    // the D-Bus half.
    return std::make_unique<TrayWatch>(sessionBusAnnounced() ? QDBusConnection::sessionBus() : QDBusConnection(QString()),
                                       X11Connection::qtDisplayName());
}

void TrayWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_bus.isConnected()) {
        const QString service = QLatin1String(watcherService);
        auto* watcher = new QDBusServiceWatcher(service, m_bus,
                                                QDBusServiceWatcher::WatchForRegistration
                                                    | QDBusServiceWatcher::WatchForUnregistration,
                                                this);
        // Both connections are made before askWatcher(), so a watcher that comes or goes around
        // the query is still noticed. A lost watcher needs no query: its host cannot be reached
        // through it any more.
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::askWatcher);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setStatusNotifier(false); });
        // A watcher that comes up without a host gets one later.
        m_bus.connect(service, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                      SLOT(onHostRegistered()));
        askWatcher();
    }
    if (!m_xDisplay.isEmpty())
        startX11();
}

void TrayWatch::onHostRegistered()
{
    setStatusNotifier(true);
}

void TrayWatch::askWatcher()
{
    // A watcher without a host shows no icon: the host is the tray.
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(watcherService), kWatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // Get wraps its result in a variant, so the bool is unpacked twice. An error, such as no
        // watcher or no answer within the timeout, counts as no tray; value(0) copes with a reply
        // that has no arguments.
        const QVariant value = reply.arguments().value(0);
        setStatusNotifier(reply.type() == QDBusMessage::ReplyMessage
                          && value.value<QDBusVariant>().variant().toBool());
    });
}

void TrayWatch::setStatusNotifier(bool value)
{
    // Repeated reports are dropped here, for instance when a host registers and the query then
    // answers true as well.
    if (m_statusNotifier == value)
        return;
    m_statusNotifier = value;
    Q_EMIT availableChanged();
}

void TrayWatch::setXEmbed(bool value)
{
    if (m_xembed == value)
        return;
    m_xembed = value;
    Q_EMIT availableChanged();
}

void TrayWatch::startX11()
{
    m_x = std::make_unique<X11Connection>(m_xDisplay);
    // Without a display the X11 half stays off and m_xembed keeps its value; the D-Bus half is not
    // affected.
    if (!m_x->isOpen()) {
        m_x.reset();
        return;
    }
    Display* dpy = m_x->display();
    // The selection is named after the screen: _NET_SYSTEM_TRAY_S0 for screen 0. Only the default
    // screen is followed.
    const QByteArray selection = QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(DefaultScreen(dpy));
    m_trayAtom = XInternAtom(dpy, selection.constData(), False);
    m_managerAtom = XInternAtom(dpy, "MANAGER", False);
    // A tray that starts announces itself with a MANAGER message to the root window.
    XSelectInput(dpy, DefaultRootWindow(dpy), StructureNotifyMask);
    m_xEvents = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, this);
    connect(m_xEvents, &QSocketNotifier::activated, this, &TrayWatch::readX11Events);
    checkTrayOwner();
}

// This and readX11Events() call each other. That ends because the latter comes back here only when
// the events it drained show a tray starting or going.
void TrayWatch::checkTrayOwner()
{
    Display* dpy = m_x->display();
    {
        // The owner may vanish between the query and XSelectInput. Xlib's default handler would
        // end the process on the resulting BadWindow error, so the trap catches it.
        X11ErrorTrap trap(dpy);
        const Window owner = XGetSelectionOwner(dpy, m_trayAtom);
        // The owner's window goes with the tray: its destruction tells.
        if (owner != 0 && owner != m_trayOwner)
            XSelectInput(dpy, owner, StructureNotifyMask);
        m_trayOwner = owner;
        if (!trap.sync())
            m_trayOwner = 0;  // gone already
    }
    setXEmbed(m_trayOwner != 0);
    // Round trips may have queued events without the socket showing them.
    readX11Events();
}

void TrayWatch::readX11Events()
{
    Display* dpy = m_x->display();
    bool recheck = false;
    // XPending also counts events Xlib has already read into its queue, and it keeps XNextEvent
    // from blocking.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        // A MANAGER message carries the claimed selection in its second data word; other
        // selections also use such messages and are passed over.
        const bool trayStarted = event.type == ClientMessage && event.xclient.message_type == m_managerAtom
            && static_cast<unsigned long>(event.xclient.data.l[1]) == m_trayAtom;
        const bool trayWent =
            event.type == DestroyNotify && event.xdestroywindow.window == m_trayOwner && m_trayOwner != 0;
        // Gathered over the whole queue, so a burst of events leads to one new look at the owner,
        // made after m_trayOwner has served its comparisons.
        recheck = recheck || trayStarted || trayWent;
    }
    if (recheck)
        checkTrayOwner();
}

} // namespace lunessa
