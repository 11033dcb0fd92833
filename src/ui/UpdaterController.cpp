/*
 * Turns a finished update check into something the user sees. The constructor takes over the
 * updater and routes its checkFinished signal to present(), which drops quiet background results
 * and hands the rest to the presenter or, when none is set, to showDialog(). The dialog's texts
 * come from static functions of the result alone, so they can be read without a window.
 */
#include "ui/UpdaterController.h"

#include "platform/system/Translations.h"
#include "platform/system/UserDefaults.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace lunessa {

UpdaterController::UpdaterController(std::unique_ptr<Updater> updater, bool startingUpdater, QObject* parent)
    : QObject(parent)
    , m_updater(std::move(updater))
{
    // The unique_ptr is the owner; a QObject parent left in place would delete the updater a
    // second time.
    m_updater->setParent(nullptr);
    // Connected before start(), so a check that finishes early still reaches present().
    connect(m_updater.get(), &Updater::checkFinished, this, &UpdaterController::present);
    if (startingUpdater)
        m_updater->start();
}

std::unique_ptr<Updater> UpdaterController::makeStandardUpdater()
{
    return std::make_unique<Updater>(UpdateFeed::configuredFeedUrl(),
                                     QVersionNumber::fromString(QStringLiteral(LUNESSA_VERSION)),
                                     UserDefaults::standard());
}

void UpdaterController::checkForUpdates()
{
    m_updater->checkForUpdates();
}

QString UpdaterController::titleText(const Updater::Result& result)
{
    switch (result.kind) {
    case Updater::Result::Kind::updateAvailable:
        return lunessa::tr("A new version of Lunessa is available");
    case Updater::Result::Kind::upToDate:
        return lunessa::tr("You're up to date");
    case Updater::Result::Kind::failed:
        break;
    }
    return lunessa::tr("Couldn't check for updates");
}

QString UpdaterController::informativeText(const Updater::Result& result)
{
    switch (result.kind) {
    case Updater::Result::Kind::updateAvailable:
        // latest is dereferenced here, so a result of this kind must carry a release. With 2.1.0
        // over 2.0.0 the text begins "Lunessa 2.1.0 is out; you have 2.0.0".
        return lunessa::tr("Lunessa %1 is out; you have %2. Open the download page to get it.")
            .arg(result.latest->version.toString(), result.currentVersion.toString());
    case Updater::Result::Kind::upToDate:
        return lunessa::tr("Lunessa %1 is the newest version.").arg(result.currentVersion.toString());
    case Updater::Result::Kind::failed:
        break;
    }
    return lunessa::tr("The update information couldn't be loaded. Check your internet connection and try again later.");
}

void UpdaterController::present(const Updater::Result& result)
{
    // Filtered before the presenter is chosen, so a replacement presenter does not get silent
    // background results either.
    if (!result.userInitiated && result.kind != Updater::Result::Kind::updateAvailable)
        return;
    if (m_presenter)
        m_presenter(result);
    else
        showDialog(result);
}

void UpdaterController::showDialog(const Updater::Result& result)
{
    // m_dialog turns null once its box is deleted, so a box is closed only while it exists, and a
    // new result replaces it instead of stacking up.
    if (m_dialog)
        m_dialog->close();
    auto* box = new QMessageBox(result.kind == Updater::Result::Kind::failed ? QMessageBox::Warning
                                                                              : QMessageBox::Information,
                                titleText(result), titleText(result));
    // The box has no parent, so deletion on close is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(informativeText(result));
    if (result.kind == Updater::Result::Kind::updateAvailable) {
        QPushButton* open = box->addButton(lunessa::tr("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(lunessa::tr("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        // Copied because open() returns at once and the result reference may be gone when the
        // button is clicked.
        const QUrl page = result.latest->downloadPage;
        connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    m_dialog = box;
    box->open();
    box->raise();
    box->activateWindow();
}

} // namespace lunessa
