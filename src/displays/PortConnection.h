#pragma once

#include "displays/MacPort.h"
#include "platform/screens/DisplayServices.h"
#include "platform/screens/PortRegistry.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace lunessa {

// One active display link of the port registry: the identity of the display
// behind it and the port that carries it.
struct PortConnection {
    std::optional<quint32> vendor; // absent when the identity came from "ProductID"
    quint32 model = 0;
    quint32 serial = 0;
    MacPort port;

    // The connections of every active link of the registry, in registry order;
    // empty when the registry cannot be read.
    static QList<PortConnection> scanAll(const PortRegistry& registry);

    // The connection of one registry dictionary, or none when the link is not
    // active, has no port or no identity.
    static std::optional<PortConnection> fromProperties(const QVariantMap& properties);

    // An unsigned 32-bit number of a registry value (the low 32 bits of an
    // integer); none when absent or not a number.
    static std::optional<quint32> registryUInt32(const QVariant& value);

    // The port of a display among the connections of one scan: none for a
    // built-in display and unless exactly one distinct port matches. (Named
    // portForDisplay because the field `port` takes the short name.)
    static std::optional<MacPort> portForDisplay(DisplayID display, const QList<PortConnection>& connections,
                                                const DisplayServices& services);

    bool operator==(const PortConnection&) const = default;
};

} // namespace lunessa
