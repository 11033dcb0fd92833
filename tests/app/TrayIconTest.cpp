// The tray icon follows the desktop's tray: a panel that starts after
// Lunessa (the login item often wins that race) still gets the icon, whatever
// trays came and went before it, and a panel that goes takes it along.

#include "ShellFixture.h"
#include "app/LunessaApp.h"
#include "app/MainWindow.h"
#include "app/MenuBarMenu.h"
#include "model/AppSettings.h"
#include "platform/desktop/TrayWatch.h"
#include "platform/system/UserDefaults.h"
#include "support/FakeXEmbedTray.h"
#include "support/PrivateSessionBus.h"
#include "support/XvfbServer.h"
#include "ui/Updates.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace lunessa {
namespace {

// A StatusNotifierWatcher with its host, as a panel's tray serves it. Like
// the real one it takes an item only while the item's name is on the bus.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    bool host = true;
    bool hostRegistered() const { return host; }
    QStringList items;

    bool publish(QDBusConnection connection)
    {
        m_connection = connection;
        return connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                         QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals
                                             | QDBusConnection::ExportAllSlots)
            && connection.registerService(QLatin1String(TrayWatch::watcherService));
    }

    // What the host reads of the last item registered: its Status, or "" when
    // it cannot be read. The item answers from this thread's event loop, so
    // the call is waited for while events run.
    QString itemStatus() const
    {
        if (items.isEmpty())
            return {};
        QDBusMessage get = QDBusMessage::createMethodCall(items.last(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Status");
        QDBusPendingCall pending = m_connection.asyncCall(get, 5000);
        testing::spinUntil([&] { return pending.isFinished(); });
        return pending.reply().arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // The tray asks for the item's menu.
    void askForMenu() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(items.last(), QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("ContextMenu"));
        call << 40 << 10;
        m_connection.asyncCall(call);
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        if (m_connection.interface()->isServiceRegistered(service).value() && !items.contains(service))
            items.append(service);
    }
    void withdraw()
    {
        m_connection.unregisterService(QLatin1String(TrayWatch::watcherService));
        m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

private:
    QDBusConnection m_connection{QString()};
};

class TrayIconTest : public testing::WallpaperEngineTest {
protected:
    // The application with its trays looked for on `bus` and, unless empty,
    // on the X server `xDisplay`.
    std::unique_ptr<LunessaApp> makeApp(test::PrivateSessionBus& bus, const QString& xDisplay)
    {
        LunessaApp::Options options;
        options.makeUpdates = [] {
            return std::make_unique<Updates>(std::make_unique<UpdaterController>(
                std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));
        };
        options.makeTrayWatch = [&bus, xDisplay] {
            return std::make_unique<TrayWatch>(bus.connect(QStringLiteral("app")), xDisplay);
        };
        return std::make_unique<LunessaApp>(
            [this] { return std::make_unique<WallpaperManager>(services(), PresetStore(library())); }, options);
    }
};

TEST_F(TrayIconTest, TheIconAppearsWithALaterTrayAndGoesWithIt)
{
    test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    UserDefaults::setStandard(UserDefaults::inMemory());
    AppSettings::resetShared();
    {
        const std::unique_ptr<LunessaApp> made = makeApp(bus, QString());
        LunessaApp& app = *made;
        app.showMainWindow();
        // No tray yet: no icon, and closing the window would quit.
        EXPECT_FALSE(testing::spinUntil([&] { return app.hasTrayIcon(); }, 500));
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

        // The panel starts: the icon appears, and Lunessa stays reachable through it.
        FakeStatusNotifierWatcher watcher;
        ASSERT_TRUE(watcher.publish(bus.connect(QStringLiteral("panel"))));
        ASSERT_TRUE(testing::spinUntil([&] { return app.hasTrayIcon(); }));
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        ASSERT_TRUE(testing::spinUntil([&] { return !watcher.items.isEmpty(); }));
        EXPECT_EQ(watcher.itemStatus(), QStringLiteral("Active"));
        watcher.askForMenu();
        EXPECT_TRUE(testing::spinUntil([&] { return app.menuBarMenu()->isVisible(); }));
        app.menuBarMenu()->hide();

        // The panel goes: so does the icon.
        watcher.withdraw();
        ASSERT_TRUE(testing::spinUntil([&] { return !app.hasTrayIcon(); }));
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

        // A watcher without a host is no tray.
        FakeStatusNotifierWatcher hostless;
        hostless.host = false;
        ASSERT_TRUE(hostless.publish(bus.connect(QStringLiteral("bare"))));
        EXPECT_FALSE(testing::spinUntil([&] { return app.hasTrayIcon(); }, 500));
    }
    AppSettings::resetShared();
    UserDefaults::setStandard(nullptr);
}

// An XEmbed tray comes and goes, then a StatusNotifier tray comes: Qt's own
// icon would stay an XEmbed one for the rest of the run and never reach it.
// The tray going while no window is shown brings the main window back.
TEST_F(TrayIconTest, AStatusNotifierTrayAfterAnXEmbedTrayGetsTheIcon)
{
    test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    test::XvfbServer server;
    ASSERT_TRUE(server.start({640, 480}, &why)) << why.toStdString();
    UserDefaults::setStandard(UserDefaults::inMemory());
    AppSettings::resetShared();
    {
        const std::unique_ptr<LunessaApp> made = makeApp(bus, server.display());
        LunessaApp& app = *made;
        app.showMainWindow();

        test::FakeXEmbedTray xembed(server.display());
        ASSERT_TRUE(xembed.isConnected());
        xembed.start();
        ASSERT_TRUE(testing::spinUntil([&] { return app.hasTrayIcon(); }));
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

        // The window is closed (Lunessa lives on in the tray), then the tray goes.
        app.mainWindow()->close();
        ASSERT_FALSE(app.mainWindow()->isVisible());
        xembed.stop();
        ASSERT_TRUE(testing::spinUntil([&] { return !app.hasTrayIcon(); }));
        EXPECT_TRUE(app.mainWindow()->isVisible());
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

        FakeStatusNotifierWatcher watcher;
        ASSERT_TRUE(watcher.publish(bus.connect(QStringLiteral("panel"))));
        ASSERT_TRUE(testing::spinUntil([&] { return !watcher.items.isEmpty(); }));
        EXPECT_EQ(watcher.itemStatus(), QStringLiteral("Active"));
        EXPECT_TRUE(app.hasTrayIcon());

        // With both trays about, the StatusNotifier one keeps the icon.
        xembed.start();
        EXPECT_FALSE(testing::spinUntil([&] { return watcher.itemStatus() != QStringLiteral("Active"); }, 300));
    }
    AppSettings::resetShared();
    UserDefaults::setStandard(nullptr);
}

} // namespace
} // namespace lunessa

#include "TrayIconTest.moc"
