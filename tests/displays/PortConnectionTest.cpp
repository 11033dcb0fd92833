/*
 * Checks how properties from the port registry become connections and how a connection is matched
 * to a display. MacPort::fromProperties() finds the port, and PortConnection::fromProperties()
 * adds an identity from the EDID or from plain registry numbers. scanAll() does this for each
 * service and leaves out those that give no connection. portForDisplay() then compares identities
 * and answers just when one port remains. The last test runs the whole path through
 * DisplayConfigurator, with simulated displays and a simulated registry.
 */
#include "displays/DisplayConfigurator.h"
#include "displays/PortConnection.h"
#include "support/SimulatedDisplayServices.h"
#include "support/SimulatedPortRegistry.h"

#include <gmock/gmock.h>

using namespace lunessa;

namespace {

// Builds a 128-byte EDID block that is zero apart from its first two bytes and the identity in
// bytes 8 to 15: vendor (2 bytes, high byte first), product (2, low byte first) and serial (4, low
// byte first).
QByteArray edid(std::initializer_list<int> bytes8to15, int first = 0x00, int second = 0xFF)
{
    QByteArray data(128, '\0');
    data[0] = char(first);
    data[1] = char(second);
    int i = 8;
    for (int b : bytes8to15)
        data[i++] = char(b);
    return data;
}

// Works on a copy, so the caller's map stays without "Active" and can serve as the inactive case.
QVariantMap service(QVariantMap properties)
{
    properties.insert(QStringLiteral("Active"), true);
    return properties;
}

TEST(PortConnection, RegistryNumbersKeepTheLow32Bits)
{
    // 0x100000005 loses its upper bits and becomes 5, and -1 becomes 0xFFFFFFFF. NaN, text,
    // booleans and an invalid variant give no number.
    EXPECT_EQ(PortConnection::registryUInt32(QVariant(qlonglong(0x100000005LL))), 5u);
    EXPECT_EQ(PortConnection::registryUInt32(QVariant(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(PortConnection::registryUInt32(QVariant(7u)), 7u);
    EXPECT_EQ(PortConnection::registryUInt32(QVariant(3.0)), 3u);
    EXPECT_FALSE(PortConnection::registryUInt32(QVariant(qQNaN())));
    EXPECT_FALSE(PortConnection::registryUInt32(QVariant(QStringLiteral("5"))));
    EXPECT_FALSE(PortConnection::registryUInt32(QVariant(true)));
    EXPECT_FALSE(PortConnection::registryUInt32(QVariant()));
}

TEST(MacPort, PortRulesInOrder)
{
    struct Case {
        const char* what;
        QVariantMap properties;
        std::optional<MacPort> expected;
    };
    const QString usbC = QStringLiteral("USB-C");
    // The sources are tried in order: the built-in pair, the parent pair, then the text
    // "Port-type@number". A pair counts when its type is non-empty text and its number is
    // readable; otherwise the next source is tried. In the text the type runs up to the last "@"
    // followed by digits, so "Port-USB-C@1@2" is type "USB-C@1" with number 2.
    const Case cases[] = {
        {"built-in pair wins",
         {{"ParentBuiltInPortTypeDescription", usbC}, {"ParentBuiltInPortNumber", 2},
          {"ParentPortTypeDescription", "HDMI"}, {"ParentPortNumber", 1}},
         MacPort{usbC, 2}},
        {"empty built-in type: second pair",
         {{"ParentBuiltInPortTypeDescription", QString()}, {"ParentBuiltInPortNumber", 2},
          {"ParentPortTypeDescription", "HDMI"}, {"ParentPortNumber", 1}},
         MacPort{"HDMI", 1}},
        {"built-in number missing: transport",
         {{"ParentBuiltInPortTypeDescription", usbC}, {"TransportDescription", "Port-DP@3"}},
         MacPort{"DP", 3}},
        {"type not text", {{"ParentPortTypeDescription", 5}, {"ParentPortNumber", 1}}, std::nullopt},
        {"number beyond 32 bits",
         {{"ParentPortTypeDescription", "DP"}, {"ParentPortNumber", qlonglong(0x200000001LL)}},
         MacPort{"DP", 1}},
        {"type up to the last @digits", {{"TransportDescription", "Port-A@B@12 trailing"}}, MacPort{"A@B", 12}},
        {"greedy type", {{"TransportDescription", "Port-USB-C@1@2"}}, MacPort{"USB-C@1", 2}},
        {"not Port-", {{"TransportDescription", "port-DP@1"}}, std::nullopt},
        {"no number", {{"TransportDescription", "Port-DP@"}}, std::nullopt},
        {"number too long", {{"TransportDescription", "Port-DP@99999999999999999999"}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MacPort::fromProperties(c.properties), c.expected);
    }
}

TEST(PortConnection, ConnectionNeedsActivePortAndIdentity)
{
    const QVariantMap port{{"ParentPortTypeDescription", "DP"}, {"ParentPortNumber", 1}};
    QVariantMap withEdid = port;
    withEdid.insert("EDID", edid({0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x00, 0x00}));
    withEdid.insert("ProductID", 99);

    // The EDID takes precedence over ProductID 99: 0x12 0x34 is vendor 4660, 0x56 0x78 is product
    // 0x7856 = 30806, and 0x01 0x02 is serial 0x0201 = 513.
    EXPECT_EQ(PortConnection::fromProperties(service(withEdid)),
              (PortConnection{4660u, 30806, 513, MacPort{"DP", 1}}));
    // "Active" must be the boolean true; the number 1 and the text "true" do not count. The
    // invalid variant stands for a missing property.
    for (const QVariant& active : {QVariant(false), QVariant(), QVariant(1), QVariant(QStringLiteral("true"))}) {
        QVariantMap p = withEdid;
        if (active.isValid())
            p.insert("Active", active);
        EXPECT_FALSE(PortConnection::fromProperties(p)) << active.typeName();
    }
    QVariantMap noPort = withEdid;
    noPort.remove("ParentPortNumber");
    EXPECT_FALSE(PortConnection::fromProperties(service(noPort)));

    // Unusable EDID: the registry's product number, no vendor.
    QVariantMap shortEdid = port;
    // Twelve bytes would still cover vendor and product but end before the serial, and the block
    // is then ignored as a whole.
    shortEdid.insert("EDID", edid({1, 2, 3, 4, 5, 6, 7, 8}).left(12));
    shortEdid.insert("ProductID", 99);
    EXPECT_EQ(PortConnection::fromProperties(service(shortEdid)),
              (PortConnection{std::nullopt, 99, 0, MacPort{"DP", 1}}));
    shortEdid.insert("SerialNumber", qlonglong(0x100000007LL));
    EXPECT_EQ(PortConnection::fromProperties(service(shortEdid))->serial, 7u);
    shortEdid.insert("EDID", QStringLiteral("not bytes"));
    EXPECT_EQ(PortConnection::fromProperties(service(shortEdid))->model, 99u);
    shortEdid.remove("ProductID");
    // With neither a usable EDID nor a ProductID there is no identity, and so no connection.
    EXPECT_FALSE(PortConnection::fromProperties(service(shortEdid)));

    SimulatedPortRegistry registry;
    registry.setServices(QList<QVariantMap>{service(withEdid), withEdid, service(shortEdid), service(withEdid)});
    // The inactive service and the one without identity drop out. The two equal connections are
    // both kept, since scanAll() does not merge duplicates.
    EXPECT_EQ(PortConnection::scanAll(registry).size(), 2);
    registry.setServices(std::nullopt);
    EXPECT_TRUE(PortConnection::scanAll(registry).isEmpty());
}

TEST(PortConnection, DisplayGetsAPortOnlyWhenExactlyOnePortMatches)
{
    SimulatedDisplayServices services;
    SimulatedDisplayServices::Display builtin;
    builtin.id = 1;
    builtin.identity = {1, 2, 3};
    builtin.builtin = true;
    SimulatedDisplayServices::Display twin;
    twin.id = 2;
    twin.identity = {16, 9, 0};
    SimulatedDisplayServices::Display single;
    single.id = 3;
    single.identity = {20, 30, 40};
    services.setDisplays({builtin, twin, single});

    const MacPort dp1{"DP", 1}, dp2{"DP", 2}, hdmi{"HDMI-A", 1};
    // A connection without a vendor matches on model and serial alone. Display 3 therefore has two
    // matches, but both name the same port and the answer is clear; display 2 matches two
    // different ports and gets none.
    const QList<PortConnection> connections{
        {1u, 2, 3, hdmi},                                     // matches the built-in display, which has no port
        {16u, 9, 0, dp1},        {16u, 9, 0, dp2},           // two identical displays without serials
        {std::nullopt, 30, 40, hdmi}, {20u, 30, 40, hdmi},   // vendorless and full: the same port
        {21u, 30, 40, dp1},                                   // another vendor: not a candidate
    };
    EXPECT_FALSE(PortConnection::portForDisplay(1, connections, services));
    EXPECT_FALSE(PortConnection::portForDisplay(2, connections, services));
    EXPECT_EQ(PortConnection::portForDisplay(3, connections, services), hdmi);
    EXPECT_EQ(PortConnection::portForDisplay(3, {{std::nullopt, 30, 40, dp2}}, services), dp2);
    EXPECT_FALSE(PortConnection::portForDisplay(3, {{std::nullopt, 30, 41, dp2}}, services));

    // The port-layout snapshot puts it together.
    SimulatedPortRegistry registry;
    // Bytes 0 and 20 are vendor 20, 30 and 0 are product 30, and 40 is the serial, which together
    // give the token "20-30-40" of display 3.
    QVariantMap link{{"Active", true}, {"ParentPortTypeDescription", "HDMI-A"}, {"ParentPortNumber", 1},
                     {"EDID", edid({0, 20, 30, 0, 40, 0, 0, 0})}};
    registry.setServices(QList<QVariantMap>{link});
    const auto displays = DisplayConfigurator::portLayoutDisplays(services, registry);
    ASSERT_EQ(displays.size(), 3);
    EXPECT_EQ(displays[2].token, QStringLiteral("20-30-40"));
    EXPECT_EQ(displays[2].name, QStringLiteral("Display"));
    EXPECT_EQ(displays[2].port, hdmi);
    EXPECT_FALSE(displays[0].port);
}

} // namespace
