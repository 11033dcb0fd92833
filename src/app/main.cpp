#include "app/LunessaApp.h"
#include "app/MainWindow.h"
#include "engine/WallpaperManager.h"
#include "platform/system/SessionBus.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/TerminationSignals.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerPool.h"
#include "ui/FirstFrame.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Until the quit can take a logout's signal in (TerminationSignals,
    // below), nothing has been started that a quit would finish: a signal
    // ends the start as such a quit does, with status 0. A launch waiting
    // for a quitting Lunessa in the claim stays killable this way too.
    struct sigaction beforeTheQuit = {};
    beforeTheQuit.sa_handler = [](int) { ::_exit(0); };
    sigemptyset(&beforeTheQuit.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &beforeTheQuit, nullptr);

    // With no session bus announced, anything that asks for one (Qt's tray
    // and menu bar, the programs Lunessa runs) would make D-Bus launch a new,
    // empty bus through the X server, which outlives Lunessa and on which no
    // desktop service answers. An address that never connects stops that, in
    // this process and in every program it starts.
    if (lunessa::forbidSessionBusLaunch())
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lunessa"));
    QApplication::setOrganizationName(QStringLiteral("Lunessa"));
    QApplication::setApplicationVersion(QStringLiteral(LUNESSA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("lunessa"));
    lunessa::installTranslations();

    // Documents arrive as file paths (the desktop file passes %F). Two hidden
    // options exist for the project's scripts: --screenshot <folder>, and
    // --first-frame for the start-up benchmark.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool firstFrameProbe = arguments.removeAll(QStringLiteral("--first-frame")) > 0;
    QString screenshotFolder;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot")); at >= 0 && at + 1 < arguments.size()) {
        screenshotFolder = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    const QList<QUrl> documents = lunessa::SingleInstance::documentsFromArguments(arguments, QDir::currentPath());

    // One set of bounds for this process's quit and for the wait of a launch
    // that finds a Lunessa quitting (which ends within the same bounds).
    lunessa::LunessaApp::Options options;
    lunessa::SingleInstance instance;
    instance.setEndingWait(options.exitBounds.wholeQuit());
    const lunessa::SingleInstance::Role role
        = screenshotFolder.isEmpty() ? instance.claim(documents) : lunessa::SingleInstance::Role::failed;
    if (role == lunessa::SingleInstance::Role::forwarded)
        return 0;
    if (role == lunessa::SingleInstance::Role::stillEnding)
        return EXIT_FAILURE;

    // A logout's SIGTERM quits as the Quit command does, also one that comes
    // while the start is still under way: it is taken in from here on and
    // acted on once the event loop runs.
    lunessa::TerminationSignals termination;
    bool quitAsked = false;
    const QMetaObject::Connection beforeLoop = QObject::connect(
        &termination, &lunessa::TerminationSignals::received, &app, [&quitAsked] { quitAsked = true; });

    lunessa::LunessaApp lunessa(
        [] { return std::make_unique<lunessa::WallpaperManager>(lunessa::WallpaperManager::Services::platform()); },
        options);
    QObject::connect(&instance, &lunessa::SingleInstance::activated, &lunessa,
                     [&lunessa](const QList<QUrl>& forwarded) {
                         if (forwarded.isEmpty())
                             lunessa.showMainWindow();
                         else
                             lunessa.openDocuments(forwarded);
                     });

    // Qt splits large fills across its global thread pool. For the first
    // frame's few fills, starting a thread per core costs more than it saves.
    // Its threads are made here, on the GUI thread, at the window's priority
    // (settleSharedPool).
    QThreadPool* fills = QThreadPool::globalInstance();
    const int fillThreads = fills->maxThreadCount();
    lunessa::settleSharedPool(1);
    lunessa.showMainWindow();
    lunessa::afterFirstFrame(lunessa.mainWindow(), fills, [fillThreads] { lunessa::settleSharedPool(fillThreads); });
    if (firstFrameProbe)
        lunessa::exitAfterFirstFrame(lunessa.mainWindow());
    if (!documents.isEmpty())
        lunessa.openDocuments(documents);

    if (!screenshotFolder.isEmpty()) {
        QTimer::singleShot(0, &lunessa, [&lunessa, screenshotFolder] {
            QCoreApplication::exit(lunessa.saveScreenshots(screenshotFolder) ? 0 : 1);
        });
    }

    QObject::disconnect(beforeLoop);
    QObject::connect(&termination, &lunessa::TerminationSignals::received, &lunessa, [&lunessa] { lunessa.quit(); });
    // Posted last, so it runs in the event loop below, where a quit takes.
    QTimer::singleShot(0, &lunessa, [&lunessa, &quitAsked] {
        if (quitAsked)
            lunessa.quit();
    });

    const int status = app.exec();
    // A launch from now on waits for this process to end, and then starts.
    instance.stopListening();
    const lunessa::LunessaApp::Ending ending = lunessa.finishBeforeExit();
    const int exitStatus = ending.workFinished && ending.workersStopped ? status : EXIT_FAILURE;
    if (!ending.workersStopped || ending.readsLeft) {
        // Taking the application object down under a running worker would
        // crash in Qt's code; the children end with the process (they are
        // made to), and what could not finish is in the log. A picture still
        // being read for a closed editor writes nothing and loses nothing.
        std::fflush(nullptr);
        std::_Exit(exitStatus);
    }
    return exitStatus;
}
