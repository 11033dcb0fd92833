#pragma once

#include "platform/network/Updater.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace lunessa {

// The updater together with its user interface: it starts the updater when
// asked to at creation, and shows what a check found. A check the user asked
// for always ends in a message (newer version, up to date, or failure); a
// background check speaks up only when a newer version exists. A newer version
// is offered as its download page in the browser; nothing is installed.
class UpdaterController : public QObject {
    Q_OBJECT
public:
    // Shows the outcome of a check; replaceable for tests.
    using Presenter = std::function<void(const Updater::Result&)>;

    UpdaterController(std::unique_ptr<Updater> updater, bool startingUpdater, QObject* parent = nullptr);
    // The updater of this build's feed over the standard user defaults.
    static std::unique_ptr<Updater> makeStandardUpdater();

    Updater& updater() { return *m_updater; }
    const Updater& updater() const { return *m_updater; }

    // The user's "Check for Updates…".
    void checkForUpdates();

    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

    // The message texts of a result: title and sentence.
    static QString titleText(const Updater::Result& result);
    static QString informativeText(const Updater::Result& result);

private:
    void present(const Updater::Result& result);
    void showDialog(const Updater::Result& result);

    std::unique_ptr<Updater> m_updater;
    Presenter m_presenter;
    QPointer<QWidget> m_dialog;
};

} // namespace lunessa
