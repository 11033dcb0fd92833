/*
 * Follows a display from its EDID bytes to a stable number. The first tests read vendor, model,
 * serial and monitor name from EDID blocks and find the right block in a made-up sysfs tree. The
 * later ones turn the key text, or the connector name where there is no key, into hashed IDs that
 * must not depend on the order in which displays are listed.
 */
#include "platform/screens/DisplayIds.h"
#include "platform/screens/Edid.h"
#include "support/TestEdid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunessa;
using lunessa::test::makeEdid;

TEST(Edid, IdentityAndKeyText)
{
    // Bytes 12 34 are the vendor, 0x1234 = 4660; 56 78 the model, low byte first, 0x7856 = 30806;
    // 01 02 00 00 the serial, 0x0201 = 513.
    const auto identity = edidIdentity(QByteArray::fromHex("00FFFFFFFFFFFF00" "1234567801020000"));
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, (DisplayIdentity{4660, 30806, 513}));
    EXPECT_EQ(displayKeyText(*identity), QStringLiteral("4660-30806-513"));
    // The largest values must print as unsigned numbers; a signed serial would come out as -1.
    EXPECT_EQ(displayKeyText(*edidIdentity(makeEdid(0xFFFF, 0xFFFF, 0xFFFFFFFFu, "X"))),
              QStringLiteral("65535-65535-4294967295"));
    EXPECT_FALSE(edidIdentity(QByteArray::fromHex("01FFFFFFFFFFFF00" "1234567801020000")));
    EXPECT_FALSE(edidIdentity(QByteArray()));

    // Vendor big-endian, model and serial little-endian; only the first 16
    // bytes count, and they must start with 00 FF.
    EXPECT_EQ(edidIdentity(QByteArray::fromHex("00FF000000000000" "FFFEFFFF78563412")),
              (DisplayIdentity{65534, 65535, 0x12345678}));
    const QByteArray sixteen = QByteArray::fromHex("00FF000000000000" "0102030405060708");
    // The serial fills bytes 12 to 15, so 15 bytes are one too few.
    EXPECT_FALSE(edidIdentity(sixteen.left(15)));
    EXPECT_TRUE(edidIdentity(sixteen));
    EXPECT_FALSE(edidIdentity(QByteArray::fromHex("00FE000000000000" "0102030405060708")));
}

TEST(Edid, MonitorName)
{
    EXPECT_EQ(edidMonitorName(makeEdid(1, 2, 3, "DELL U2720Q")), QStringLiteral("DELL U2720Q"));
    EXPECT_EQ(edidMonitorName(makeEdid(1, 2, 3, "ABCDEFGHIJKLM")), QStringLiteral("ABCDEFGHIJKLM")); // 13, no LF
    EXPECT_EQ(edidMonitorName(makeEdid(1, 2, 3, " Pad ")), QStringLiteral("Pad"));
    EXPECT_EQ(edidMonitorName(makeEdid(1, 2, 3, "")), QString());
    EXPECT_EQ(edidMonitorName(makeEdid(1, 2, 3, "NAME").left(127)), QString()); // truncated block
    QByteArray noHeader = makeEdid(1, 2, 3, "NAME");
    // Clearing the third byte is enough to lose the name, although the identity above is read from
    // a block with only 00 FF in front: the name needs more of the header.
    noHeader[2] = 0;
    EXPECT_EQ(edidMonitorName(noHeader), QString());
}

TEST(Edid, ReadsTheConnectorsEdidFromSysfs)
{
    QTemporaryDir root;
    const QByteArray edid = makeEdid(7, 8, 9, "PANEL");
    // An ASSERT in here leaves only the lambda, not the test. The file is flushed and closed when
    // the lambda ends.
    auto write = [&](const QString& dir, const QByteArray& bytes) {
        QDir(root.path()).mkpath(dir);
        QFile f(root.filePath(dir + QStringLiteral("/edid")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Decoys for a search by ending: "eDP-1" ends in "DP-1" and "HDMI-A-1" in "A-1". Only the
    // whole name after the card's prefix may match.
    write(QStringLiteral("card0-eDP-1"), makeEdid(1, 1, 1, "WRONG"));
    write(QStringLiteral("card0-HDMI-A-1"), makeEdid(2, 2, 2, "WRONG"));
    write(QStringLiteral("card0-DP-2"), QByteArray()); // nothing connected: 0 bytes
    write(QStringLiteral("card1-DP-1"), edid);

    EXPECT_EQ(readConnectorEdid(QStringLiteral("DP-1"), root.path()), edid);
    EXPECT_TRUE(readConnectorEdid(QStringLiteral("A-1"), root.path()).isEmpty());
    EXPECT_TRUE(readConnectorEdid(QStringLiteral("DP-2"), root.path()).isEmpty());
    EXPECT_TRUE(readConnectorEdid(QStringLiteral("DP-9"), root.path()).isEmpty());
    EXPECT_TRUE(readConnectorEdid(QStringLiteral("../x"), root.path()).isEmpty());
}

TEST(DisplayIds, HashOfTheKeyThenConnectorForLaterTwins)
{
    const QString key = QStringLiteral("4660-30806-0");
    // Listed with the main display (HDMI-1) first; "later" goes by connector name.
    const QList<DisplayID> ids = assignDisplayIds({{key, QStringLiteral("HDMI-1")},
                                                   {key, QStringLiteral("DP-1")},
                                                   {QString(), QStringLiteral("VGA-1")},
                                                   {QStringLiteral("1-2-3"), QStringLiteral("DP-2")}});
    ASSERT_EQ(ids.size(), 4);
    // DP-1 sorts before HDMI-1, so it gets the plain hash of the shared key although it is listed
    // second; HDMI-1 gets the key with its connector appended.
    EXPECT_EQ(ids[1], displayIdHash(key));
    EXPECT_EQ(ids[0], displayIdHash(key + QStringLiteral("@HDMI-1")));
    // Without a key the connector name alone is hashed.
    EXPECT_EQ(ids[2], displayIdHash(QStringLiteral("VGA-1")));
    EXPECT_EQ(ids[3], displayIdHash(QStringLiteral("1-2-3")));

    // The same displays in another order keep their IDs.
    const QList<DisplayID> again = assignDisplayIds({{QStringLiteral("1-2-3"), QStringLiteral("DP-2")},
                                                     {key, QStringLiteral("DP-1")},
                                                     {key, QStringLiteral("HDMI-1")}});
    // Results come in the order of the input, so the earlier IDs are expected rearranged.
    EXPECT_EQ(again, (QList<DisplayID>{ids[3], ids[1], ids[0]}));
}

TEST(DisplayIds, KnownValuesAndNeverZeroOrDuplicate)
{
    // FNV-1a 32 of "a" is 0xE40C292C; of the empty text 0x811C9DC5.
    EXPECT_EQ(displayIdHash(QStringLiteral("a")), 0xE40C292Cu);
    EXPECT_EQ(displayIdHash(QString()), 0x811C9DC5u);
    // Two sources that hash alike (the same connector without key) still differ.
    const QList<DisplayID> ids = assignDisplayIds({{QString(), QStringLiteral("X")}, {QString(), QStringLiteral("X")}});
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], 0u);
    EXPECT_NE(ids[1], 0u);
}
