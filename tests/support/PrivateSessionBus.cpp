/*
 * Runs a dbus-daemon of its own for a test and opens connections to it. start() writes a
 * configuration into the temporary folder, launches the daemon and keeps the address it prints.
 * connect() dials that address, so start() must have returned true first. The destructor closes
 * the connections by their recorded names and then ends the daemon.
 */
#include "support/PrivateSessionBus.h"

#include <QFile>
#include <QStandardPaths>

namespace lunessa::test {

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt keeps a named connection open until it is disconnected by name, so this happens while the
    // daemon still runs.
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // terminate() only asks; after three seconds kill() forces the end.
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}

bool PrivateSessionBus::start(QString* whyNot)
{
    auto fail = [&](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return fail(QStringLiteral("dbus-daemon is not installed"));
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the bus configuration"));
    // The session bus policy: send and receive everything, own any name.
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                     .arg(m_dir.filePath(QStringLiteral("bus")))
                     .toUtf8());
    config.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000))
        return fail(QStringLiteral("dbus-daemon did not start"));
    // Output can arrive in pieces, so this waits for a whole line; the ten seconds apply to each
    // wait, not to the sum.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return fail(QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError()));
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return true;
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Qt returns the existing connection for a name already in use, so the folder's own name keeps
    // two buses apart.
    const QString unique = name + QLatin1Char('-') + m_dir.path().section(QLatin1Char('/'), -1);
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace lunessa::test
