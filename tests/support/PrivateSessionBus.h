#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace lunessa::test {

// A private D-Bus message bus with no activatable services, for tests that
// play both a service and its client. Connections are made with connect().
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Returns false with the reason when dbus-daemon is missing or does not come up.
    bool start(QString* whyNot = nullptr);
    QString address() const { return m_address; }

    // A new connection to the bus under a connection name unique to this bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace lunessa::test
