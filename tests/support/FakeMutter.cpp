#include "support/FakeMutter.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace lunessa::test {

FakeMutter::~FakeMutter()
{
    // Runs before the members are destroyed, so the service is gone before its bus and state file
    // are. It also cleans up after a start() that failed with the process still running.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool FakeMutter::start(const QJsonObject& state, QString* whyNot)
{
    if (!m_bus.start(whyNot))
        return false;
    if (!m_stateFile.open()) {
        *whyNot = QStringLiteral("no state file");
        return false;
    }
    m_stateFile.write(QJsonDocument(state).toJson());
    // The script opens the file by name, so the text must have left this object's buffer before
    // the process starts.
    m_stateFile.flush();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_process.setProcessEnvironment(env);
    // Errors go to the test's own output, which leaves standard output carrying just the script's
    // "ready" line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(LUNESSA_SOURCE_DIR "/tests/platform/tools/fake_mutter.py"), m_stateFile.fileName()});
    // Waiting for "ready" keeps a client from calling before the service has reported itself up.
    if (!m_process.waitForReadyRead(20000) || m_process.readLine().trimmed() != "ready") {
        *whyNot = QStringLiteral("the stand-in DisplayConfig service did not start");
        return false;
    }
    m_connection = m_bus.connect(QStringLiteral("client"));
    return true;
}

QString FakeMutter::control(const QString& method, const QVariantList& arguments)
{
    QDBusInterface iface(QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                         QStringLiteral("org.lunessa.FakeMutter"), m_connection);
    const QDBusMessage reply = iface.callWithArgumentList(QDBus::Block, method, arguments);
    // An error reply marks the current test as failed but does not stop it. A reply without
    // arguments gives an empty string, which calls() and state() turn into an empty array or
    // object.
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

QJsonArray FakeMutter::calls() { return QJsonDocument::fromJson(control(QStringLiteral("Calls")).toUtf8()).array(); }

QJsonObject FakeMutter::state() { return QJsonDocument::fromJson(control(QStringLiteral("State")).toUtf8()).object(); }

void FakeMutter::setState(const QJsonObject& state)
{
    control(QStringLiteral("SetState"), {QString::fromUtf8(QJsonDocument(state).toJson())});
}

QJsonObject FakeMutter::monitor(const QString& connector, const QString& name, int width, int height, int widthMM,
                                const QJsonArray& extraModes)
{
    const QString current = QStringLiteral("%1x%2@60.000").arg(width).arg(height);
    QJsonArray modes{QJsonObject{{"id", current}, {"width", width}, {"height", height}, {"refresh", 60.0}}};
    for (const QJsonValue m : extraModes)
        modes.append(m);
    // The vendor contains the connector, so monitors with equal names and the fixed serial still
    // differ. The height follows the pixel ratio in whole millimetres: 600 wide at 1920 x 1080
    // gives 337.
    return {{"connector", connector}, {"vendor", "V" + connector}, {"product", name}, {"serial", "1"},
            {"display_name", name}, {"width_mm", widthMM}, {"height_mm", widthMM * height / width},
            {"current", current}, {"modes", modes}};
}

QJsonObject FakeMutter::logical(int x, int y, double scale, bool primary, const QString& connector)
{
    return {{"x", x}, {"y", y}, {"scale", scale}, {"transform", 0}, {"primary", primary},
            {"monitors", QJsonArray{connector}}};
}

QJsonObject FakeMutter::state(uint layoutMode, const QJsonArray& monitors, const QJsonArray& logicalMonitors,
                              bool globalScale)
{
    return {{"serial", 1}, {"layout_mode", int(layoutMode)}, {"allowed", true},
            {"global_scale_required", globalScale}, {"monitors", monitors}, {"logical_monitors", logicalMonitors}};
}

} // namespace lunessa::test
