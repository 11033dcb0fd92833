#pragma once

#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

namespace lunessa::test {

// The stand-in for GNOME's DisplayConfig service (tests/platform/tools/fake_mutter.py)
// on a private bus, and the states it is fed.
class FakeMutter {
public:
    FakeMutter() = default;
    ~FakeMutter();
    FakeMutter(const FakeMutter&) = delete;
    FakeMutter& operator=(const FakeMutter&) = delete;

    // Starts the bus and the service with `state`; false with the reason when
    // either does not come up.
    bool start(const QJsonObject& state, QString* whyNot);
    // The client's connection to the private bus.
    QDBusConnection connection() const { return m_connection; }

    // org.lunessa.FakeMutter: a method's text answer.
    QString control(const QString& method, const QVariantList& arguments = {});
    QJsonArray calls();
    QJsonObject state();
    void setState(const QJsonObject& state);

    // A monitor with its current mode of width x height and further modes.
    static QJsonObject monitor(const QString& connector, const QString& name, int width, int height, int widthMM,
                               const QJsonArray& extraModes = {});
    static QJsonObject logical(int x, int y, double scale, bool primary, const QString& connector);
    // layoutMode 1 is logical (fractional scaling), 2 physical.
    static QJsonObject state(uint layoutMode, const QJsonArray& monitors, const QJsonArray& logicalMonitors,
                             bool globalScale = false);

private:
    PrivateSessionBus m_bus;
    QTemporaryFile m_stateFile;
    QProcess m_process;
    QDBusConnection m_connection{QString()};
};

} // namespace lunessa::test
