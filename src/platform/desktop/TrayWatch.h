#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace lunessa {

class X11Connection;

// Whether the desktop has a tray to put an icon in, followed as trays come
// and go: a StatusNotifierWatcher with a host on the session bus, or an
// XEmbed system tray (the owner of the _NET_SYSTEM_TRAY_S<screen> selection)
// on the X server. A panel often starts after the applications of the login,
// and may be restarted; the icon follows.
class TrayWatch : public QObject {
    Q_OBJECT
public:
    // `bus` not connected: no StatusNotifier trays; `xDisplay` empty: no XEmbed tray.
    TrayWatch(QDBusConnection bus, QString xDisplay, QObject* parent = nullptr);
    ~TrayWatch() override;

    // The session bus (when one is announced) and the X server Qt is on (when it is).
    static std::unique_ptr<TrayWatch> forSession();

    // Asks once and follows from then on; nothing once started.
    void start();
    bool isAvailable() const { return m_statusNotifier || m_xembed; }
    // Which trays there are: both at once on some panels.
    bool hasStatusNotifierHost() const { return m_statusNotifier; }
    bool hasXEmbedTray() const { return m_xembed; }
    // The bus the StatusNotifier trays are looked for on.
    QDBusConnection bus() const { return m_bus; }

    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";

Q_SIGNALS:
    // A tray of either kind came or went.
    void availableChanged();

private Q_SLOTS:
    void onHostRegistered();

private:
    void askWatcher();
    void setStatusNotifier(bool value);
    void setXEmbed(bool value);
    void startX11();
    void readX11Events();
    void checkTrayOwner();

    QDBusConnection m_bus;
    QString m_xDisplay;
    bool m_started = false;
    bool m_statusNotifier = false;
    bool m_xembed = false;
    std::unique_ptr<X11Connection> m_x;
    QSocketNotifier* m_xEvents = nullptr;
    unsigned long m_trayAtom = 0;
    unsigned long m_managerAtom = 0;
    unsigned long m_trayOwner = 0;
};

} // namespace lunessa
