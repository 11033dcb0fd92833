/*
 * Builds a folder that looks like the kernel's list of graphics connectors and reads it through
 * SysfsPortRegistry. Each external connector becomes a set of properties, from which MacPort takes
 * a type and a number; PortConnection::scanAll() then keeps the active ones that have an identity.
 * Both steps are checked, so a connector may rightly appear in the first result and be absent from
 * the second.
 */
#include "displays/PortConnection.h"
#include "platform/screens/SysfsPortRegistry.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lunessa;

namespace {

// Fills in just what identifies a display: 00 FF at the start, the vendor high byte first, model
// and serial low byte first. Model 0xA0C2 is stored as C2 A0.
QByteArray edid(quint8 vendorHigh, quint8 vendorLow, quint16 model, quint32 serial)
{
    QByteArray data(128, '\0');
    data[1] = char(0xFF);
    data[8] = char(vendorHigh);
    data[9] = char(vendorLow);
    data[10] = char(model & 0xFF);
    data[11] = char(model >> 8);
    for (int i = 0; i < 4; ++i)
        data[12 + i] = char((serial >> (8 * i)) & 0xFF);
    return data;
}

class SysfsPortRegistryTest : public ::testing::Test {
protected:
    void connector(const QString& name, const char* status, const char* enabled, const QByteArray& edidBytes)
    {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(path));
        // The line break is part of the content, as in real sysfs attributes, so the registry has
        // to cope with it.
        write(path + "/status", QByteArray(status) + '\n');
        write(path + "/enabled", QByteArray(enabled) + '\n');
        write(path + "/edid", edidBytes);
    }
    // The file is closed on return, so its bytes are on disk before a registry reads them.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(SysfsPortRegistryTest, OneDictionaryPerExternalConnector)
{
    // The kernel lists connectors as links to their device folders.
    connector("devices/card0-HDMI-A-2", "connected", "enabled", edid(0x10, 0xAC, 0xA0C2, 42));
    // The entry in the listed folder is a link, so a listing that skips links would lose this
    // connector.
    ASSERT_TRUE(QFile::link(dir.filePath("devices/card0-HDMI-A-2"), dir.filePath("card0-HDMI-A-2")));
    connector("card0-DP-1", "connected", "enabled", edid(0x1E, 0x6D, 0x5B09, 0));
    connector("card0-DP-10", "disconnected", "disabled", QByteArray());
    connector("card0-eDP-1", "connected", "enabled", edid(0x06, 0xAF, 0x1234, 0));
    connector("card0-Writeback-1", "unknown", "disabled", QByteArray());
    connector("card0-Virtual-1", "connected", "enabled", edid(1, 2, 3, 4));
    connector("card1-DVI-I-1", "connected", "enabled", edid(0x22, 0xF0, 0x3344, 7));
    connector("card0-DP-3", "connected", "disabled", edid(0x1E, 0x6D, 0x5B09, 1)); // connected, not driven
    // The card itself, a render node and a plain file sit beside the connectors and must not be
    // taken for ports.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("card0")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("renderD128")));
    write(dir.filePath("version"), "drm 1.1.0 20060810\n");

    SysfsPortRegistry registry(dir.path());
    const auto services = registry.displayPortServices();
    ASSERT_TRUE(services);
    QStringList ports;
    for (const QVariantMap& s : *services) {
        const auto port = MacPort::fromProperties(s);
        ASSERT_TRUE(port);
        ports << QStringLiteral("%1#%2").arg(port->type).arg(port->number);
    }
    // Ports are ordered by number, not as text, which would put 10 before 3. Those of card1 carry
    // the card in their type, so they cannot be confused with card0's. The eDP, Writeback and
    // Virtual connectors are left out, while the disconnected DP-10 is kept.
    EXPECT_EQ(ports, (QStringList{"DP#1", "DP#3", "DP#10", "HDMI-A#2", "card1:DVI-I#1"}));

    const QList<PortConnection> connections = PortConnection::scanAll(registry);
    // Five ports give three connections: DP-10 has nothing connected and DP-3 is connected but not
    // enabled.
    ASSERT_EQ(connections.size(), 3);
    EXPECT_EQ(connections[0], (PortConnection{0x1E6Du, 0x5B09, 0, MacPort{"DP", 1}}));
    EXPECT_EQ(connections[1], (PortConnection{0x10ACu, 0xA0C2, 42, MacPort{"HDMI-A", 2}}));
    EXPECT_EQ(connections[2], (PortConnection{0x22F0u, 0x3344, 7, MacPort{"card1:DVI-I", 1}}));
}

TEST_F(SysfsPortRegistryTest, MissingFilesAndFoldersAreHandled)
{
    // A connected display without EDID has no identity; a connector without
    // readable attributes is inactive.
    connector("card0-DP-1", "connected", "enabled", QByteArray());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("card0-DP-2")));
    SysfsPortRegistry registry(dir.path());
    const auto services = registry.displayPortServices();
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 2);
    EXPECT_EQ(services->at(0).value("Active"), QVariant(true));
    EXPECT_EQ(services->at(1).value("Active"), QVariant(false));
    // DP-1 is active but has no EDID to identify it, and DP-2 is inactive, so neither gives a
    // connection.
    EXPECT_TRUE(PortConnection::scanAll(registry).isEmpty());

    // A missing folder gives no list at all, which callers can tell from an empty one.
    EXPECT_FALSE(SysfsPortRegistry(dir.filePath("missing")).displayPortServices());
}

} // namespace
