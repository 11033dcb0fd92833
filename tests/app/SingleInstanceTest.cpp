#include "ShellFixture.h"

#include "app/LunessaApp.h"
#include "app/MainWindow.h"
#include "app/MenuBarMenu.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "ui/Updates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtEndian>

namespace lunessa {
namespace {

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(SingleInstance, DocumentsFromTheCommandLine)
{
    const QStringList arguments{
        QStringLiteral("Sunset.lunessawallpapers"),
        QStringLiteral("../other/Dunes.lunessawallpapers"),
        QStringLiteral("/abs/./x.png"),
        QStringLiteral("file:///home/u/My%20Set.lunessawallpapers"),
        QStringLiteral("--screenshot"),
        QStringLiteral("-v"),
        QStringLiteral("https://example.org/x.lunessawallpapers"),
        QString(),
    };
    EXPECT_EQ(SingleInstance::documentsFromArguments(arguments, QStringLiteral("/home/u/Downloads")),
              (QList<QUrl>{file("/home/u/Downloads/Sunset.lunessawallpapers"),
                           file("/home/u/other/Dunes.lunessawallpapers"), file("/abs/x.png"),
                           file("/home/u/My Set.lunessawallpapers")}));
}

TEST(SingleInstance, ALaterLaunchHandsItsDocumentsToTheFirst)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activated);

    const QList<QUrl> documents{file("/home/u/Sunset.lunessawallpapers"), file("/home/u/ünïcödé set.lunessawallpapers")};
    // The later launch blocks while it forwards, as a separate process would.
    QFuture<SingleInstance::Role> later = QtConcurrent::run([&] { return SingleInstance(path).claim(documents); });
    ASSERT_TRUE(activated.wait(5000));
    later.waitForFinished();
    EXPECT_EQ(later.result(), SingleInstance::Role::forwarded);
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), documents);

    // A launch without documents just asks to come forward.
    later = QtConcurrent::run([&] { return SingleInstance(path).claim({}); });
    ASSERT_TRUE(activated.wait(5000));
    later.waitForFinished();
    EXPECT_TRUE(activated.last().first().value<QList<QUrl>>().isEmpty());
}

TEST(SingleInstance, MalformedMessagesAreIgnoredAndStaleSocketsReplaced)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    // A socket file and a lock file left by a process that is gone: the lock
    // is the kernel's, held by no one now, so the claim does not wait for it.
    for (const QString& leftover : {path, path + QStringLiteral(".lock")}) {
        QFile stale(leftover);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("4242\nlunessa\n");
    }
    SingleInstance first(path);
    QElapsedTimer claiming;
    claiming.start();
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    EXPECT_LT(claiming.elapsed(), SingleInstance::timeoutMs);
    QSignalSpy activated(&first, &SingleInstance::activated);

    auto send = [&](const QByteArray& payload) {
        QLocalSocket socket;
        socket.connectToServer(path);
        EXPECT_TRUE(socket.waitForConnected(2000));
        QByteArray message(4, '\0');
        qToBigEndian<quint32>(quint32(payload.size()), message.data());
        socket.write(message + payload);
        socket.flush();
        for (int i = 0; i < 20 && socket.state() == QLocalSocket::ConnectedState; ++i) {
            QCoreApplication::processEvents();
            socket.waitForReadyRead(50);
        }
    };
    send(QByteArray("relative/path.lunessawallpapers", 31) + '\0');
    send(QByteArray("/no/terminator"));
    send(QByteArray("\xff\xfe/bad utf8\0", 12));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 0);

    send(QByteArray("/ok.lunessawallpapers\0", 22));
    QCoreApplication::processEvents();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), QList<QUrl>{file("/ok.lunessawallpapers")});
}

LunessaApp::Options testOptions()
{
    LunessaApp::Options options;
    options.usesSystemTray = false;
    options.makeUpdates = [] {
        return std::make_unique<Updates>(std::make_unique<UpdaterController>(
            std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));
    };
    return options;
}

class LunessaAppTest : public testing::WallpaperEngineTest {
protected:
    std::function<std::unique_ptr<WallpaperManager>()> engineFactory()
    {
        return [this] { return std::make_unique<WallpaperManager>(services(), PresetStore(library())); };
    }
};

TEST_F(LunessaAppTest, ForwardedDocumentsReachTheEngineThroughTheMainWindow)
{
    LunessaApp app(engineFactory(), testOptions());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    SingleInstance instance(path);
    ASSERT_EQ(instance.claim({}), SingleInstance::Role::primary);
    QObject::connect(&instance, &SingleInstance::activated, &app, &LunessaApp::openDocuments);

    const QList<QUrl> documents{file("/home/u/Set.lunessawallpapers")};
    QSignalSpy activated(&instance, &SingleInstance::activated);
    QFuture<SingleInstance::Role> later = QtConcurrent::run([&] { return SingleInstance(path).claim(documents); });
    ASSERT_TRUE(activated.wait(5000));
    later.waitForFinished();
    // The archive does not exist: the engine tried to import it and says so.
    ASSERT_TRUE(testing::spinUntil([&] { return app.manager().lastError().has_value(); }));
    EXPECT_EQ(app.manager().lastError(), QStringLiteral("That file couldn't be read."));
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());

    // Only one main window, whatever asks for it.
    MainWindow* window = app.mainWindow();
    app.showMainWindow();
    app.openDocuments({});
    EXPECT_EQ(app.mainWindow(), window);
}

TEST_F(LunessaAppTest, OwnsOneOfEachAndQuitsOnLastWindowWithoutATray)
{
    UserDefaults::setStandard(UserDefaults::inMemory());
    AppSettings::resetShared();
    {
    LunessaApp app(engineFactory(), testOptions());
    EXPECT_EQ(&app.settings(), &AppSettings::shared());
    EXPECT_EQ(app.navigation().route(), AppRoute::gallery());
    EXPECT_EQ(app.trayIcon(), nullptr);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    ASSERT_NE(app.menuBarMenu(), nullptr);

    app.showMainWindow();
    const QList<QAction*> commands = app.mainWindow()->applicationMenu()->actions();
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), QStringLiteral("About Lunessa"));
    EXPECT_EQ(commands[1]->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(commands[1]->isEnabled());

    // Closing the main window destroys it; opening it again makes a fresh one.
    app.mainWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.mainWindow(), nullptr);
    app.showMainWindow();
    EXPECT_NE(app.mainWindow(), nullptr);

    app.showAboutWindow();
    app.showSettingsWindow();
    QWidget* about = app.aboutWindow();
    app.showAboutWindow();
    EXPECT_EQ(app.aboutWindow(), about);
    EXPECT_NE(app.settingsWindow(), nullptr);
    }
    AppSettings::resetShared();
    UserDefaults::setStandard(nullptr);
}

} // namespace
} // namespace lunessa
