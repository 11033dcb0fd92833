/*
 * Relays the updater's readiness to check as a property of this object. The constructor stores the
 * controller and then calls observe(), which connects to the updater and queues a first value.
 * Queued values end in setCanCheck(), which signals real changes only.
 */
#include "ui/Updates.h"

namespace lunessa {

bool Updates::isTestRun()
{
    return qEnvironmentVariableIsSet(testRunVariable)
        || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
}

Updates::Updates(QObject* parent)
    : Updates(std::make_unique<UpdaterController>(UpdaterController::makeStandardUpdater(), !isTestRun()), parent)
{
}

Updates::Updates(std::unique_ptr<UpdaterController> controller, QObject* parent)
    : QObject(parent)
    , m_controller(std::move(controller))
{
    observe();
}

Updates::~Updates() = default;

void Updates::observe()
{
    Updater* updater = &m_controller->updater();
    auto handler = [this, updater] {
        // Read when the signal fires, not on delivery; queued calls run in order, so the newest
        // value is applied last.
        const bool value = updater->canCheckForUpdates();
        // Delivered on a later turn of the event loop, and dropped when this
        // object is gone by then.
        QMetaObject::invokeMethod(this, [this, value] { setCanCheck(value); }, Qt::QueuedConnection);
    };
    connect(updater, &Updater::canCheckForUpdatesChanged, this, handler);
    handler();
}

void Updates::setCanCheck(bool value)
{
    if (m_canCheck == value)
        return;
    m_canCheck = value;
    Q_EMIT canCheckChanged();
}

} // namespace lunessa
