// The XEmbed system tray is the owner of the _NET_SYSTEM_TRAY_S<screen>
// selection: the watch sees one that starts later (it announces itself to
// the root window) and one that goes (its window is destroyed).

#include "platform/desktop/TrayWatch.h"
#include "support/EventLoopWait.h"
#include "support/FakeXEmbedTray.h"
#include "support/XvfbServer.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace lunessa;

TEST(TrayWatch, AnXEmbedTrayThatStartsLaterAndGoesIsFollowed)
{
    test::XvfbServer server;
    QString why;
    ASSERT_TRUE(server.start({640, 480}, &why)) << why.toStdString();
    TrayWatch watch(QDBusConnection(QString()), server.display());
    int changes = 0;
    QObject::connect(&watch, &TrayWatch::availableChanged, [&] { ++changes; });
    watch.start();
    EXPECT_FALSE(watch.isAvailable());

    // A tray starts: it takes the selection and tells the root window.
    test::FakeXEmbedTray tray(server.display());
    ASSERT_TRUE(tray.isConnected());
    tray.start();
    EXPECT_TRUE(test::processEventsUntil([&] { return watch.isAvailable(); }, 5000, 5));
    EXPECT_EQ(changes, 1);

    // The tray goes.
    tray.stop();
    EXPECT_TRUE(test::processEventsUntil([&] { return !watch.isAvailable(); }, 5000, 5));
    EXPECT_EQ(changes, 2);
}
