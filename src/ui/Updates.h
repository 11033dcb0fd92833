#pragma once

#include "ui/UpdaterController.h"

#include <QObject>

#include <memory>

namespace lunessa {

// The one observable contact with the updater: whether a check can start right
// now (canCheck, which enables every "Check for Updates…" command), and the
// controller through which those commands start a check and the settings
// window reads and writes the automatic-check setting.
//
// canCheck follows the updater, but always a turn of the event loop later:
// even the first value is delivered through the event loop, so right after
// construction canCheck is false.
class Updates : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
public:
    // The environment variable that marks a test run; the updater is then
    // created but not started.
    static constexpr const char* testRunVariable = "LUNESSA_TEST_RUN";
    // Whether this process is a test run: the variable is set (whatever its
    // value), or Qt draws offscreen.
    static bool isTestRun();

    // The standard controller over this build's feed, started unless this is a test run.
    explicit Updates(QObject* parent = nullptr);
    explicit Updates(std::unique_ptr<UpdaterController> controller, QObject* parent = nullptr);
    ~Updates() override;

    bool canCheck() const { return m_canCheck; }
    UpdaterController& controller() { return *m_controller; }

Q_SIGNALS:
    void canCheckChanged();

private:
    void observe();
    void setCanCheck(bool value);

    bool m_canCheck = false;
    std::unique_ptr<UpdaterController> m_controller;
};

} // namespace lunessa
