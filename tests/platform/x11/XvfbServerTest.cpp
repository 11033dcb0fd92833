/*
 * Proves that the Xvfb helper works by itself: it starts a server, defines three monitors and has
 * xrandr count them.
 */
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

using lunessa::test::XvfbServer;

TEST(XvfbServer, StartsWithThreeMonitors)
{
    XvfbServer server;
    QString why;
    if (!server.start(QSize(5760, 1080), &why))
        GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
    ASSERT_TRUE(server.setMonitors({{QStringLiteral("LEFT"), QRect(0, 0, 1920, 1080), QSize(509, 286)},
                                    {QStringLiteral("MID"), QRect(1920, 0, 1920, 1080), QSize(254, 143)},
                                    {QStringLiteral("RIGHT"), QRect(3840, 0, 1920, 1080), QSize(509, 286)}},
                                   &why))
        << why.toStdString();
    QByteArray out;
    // Asks a separate program, so the count comes from the server and not from the helper's own
    // records.
    ASSERT_EQ(server.run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &out), 0);
    EXPECT_TRUE(out.contains("Monitors: 3")) << out.constData();
}
