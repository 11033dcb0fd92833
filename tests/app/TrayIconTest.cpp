// The tray icon follows the desktop's tray: a panel that starts after
// Lunessa (the login item often wins that race) still gets the icon, and a
// panel that goes takes it along.

#include "ShellFixture.h"
#include "app/LunessaApp.h"
#include "model/AppSettings.h"
#include "platform/desktop/TrayWatch.h"
#include "platform/system/UserDefaults.h"
#include "support/PrivateSessionBus.h"
#include "ui/Updates.h"

#include <QApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

namespace lunessa {
namespace {

// A StatusNotifierWatcher with its host, as a panel's tray serves it.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    bool host = true;
    bool hostRegistered() const { return host; }

    bool publish(QDBusConnection connection)
    {
        m_connection = connection;
        return connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                         QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals)
            && connection.registerService(QLatin1String(TrayWatch::watcherService));
    }
    void withdraw()
    {
        m_connection.unregisterService(QLatin1String(TrayWatch::watcherService));
        m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

private:
    QDBusConnection m_connection{QString()};
};

class TrayIconTest : public testing::WallpaperEngineTest {};

TEST_F(TrayIconTest, TheIconAppearsWithALaterTrayAndGoesWithIt)
{
    test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    UserDefaults::setStandard(UserDefaults::inMemory());
    AppSettings::resetShared();
    {
        LunessaApp::Options options;
        options.makeUpdates = [] {
            return std::make_unique<Updates>(std::make_unique<UpdaterController>(
                std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));
        };
        options.makeTrayWatch = [&] { return std::make_unique<TrayWatch>(bus.connect(QStringLiteral("app")), QString()); };
        LunessaApp app([this] { return std::make_unique<WallpaperManager>(services(), PresetStore(library())); },
                       options);
        app.showMainWindow();
        // No tray yet: no icon, and closing the window would quit.
        EXPECT_FALSE(testing::spinUntil([&] { return app.trayIcon() != nullptr; }, 500));
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

        // The panel starts: the icon appears, and Lunessa stays reachable through it.
        FakeStatusNotifierWatcher watcher;
        ASSERT_TRUE(watcher.publish(bus.connect(QStringLiteral("panel"))));
        ASSERT_TRUE(testing::spinUntil([&] { return app.trayIcon() != nullptr; }));
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

        // The panel goes: so does the icon.
        watcher.withdraw();
        ASSERT_TRUE(testing::spinUntil([&] { return app.trayIcon() == nullptr; }));
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

        // A watcher without a host is no tray.
        FakeStatusNotifierWatcher hostless;
        hostless.host = false;
        ASSERT_TRUE(hostless.publish(bus.connect(QStringLiteral("bare"))));
        EXPECT_FALSE(testing::spinUntil([&] { return app.trayIcon() != nullptr; }, 500));
    }
    AppSettings::resetShared();
    UserDefaults::setStandard(nullptr);
}

} // namespace
} // namespace lunessa

#include "TrayIconTest.moc"
