/*
 * Turns registry dictionaries into pairs of display identity and port, then finds the port of a
 * given display among them. scanAll() passes each dictionary to fromProperties() and drops those
 * that yield nothing. Its list is the input for portForDisplay(), which gives no port rather than
 * a guess when the matches disagree.
 */
#include "displays/PortConnection.h"

#include "platform/screens/Edid.h"

#include <cmath>

namespace lunessa {

QList<PortConnection> PortConnection::scanAll(const PortRegistry& registry)
{
    QList<PortConnection> connections;
    const std::optional<QList<QVariantMap>> services = registry.displayPortServices();
    if (!services)
        return connections;
    for (const QVariantMap& properties : *services)
        if (auto connection = fromProperties(properties))
            connections.append(*connection);
    return connections;
}

std::optional<PortConnection> PortConnection::fromProperties(const QVariantMap& properties)
{
    // The value must be a real boolean; an integer 1 does not count as active.
    const QVariant active = properties.value(QStringLiteral("Active"));
    if (active.typeId() != QMetaType::Bool || !active.toBool())
        return std::nullopt;
    std::optional<MacPort> port = MacPort::fromProperties(properties);
    if (!port)
        return std::nullopt;

    // The EDID is tried first because it also gives the vendor. When no identity can be read from
    // it, the separate product and serial values are used.
    const QVariant edid = properties.value(QStringLiteral("EDID"));
    if (edid.typeId() == QMetaType::QByteArray) {
        if (auto identity = edidIdentity(edid.toByteArray()))
            return PortConnection{identity->vendor, identity->model, identity->serial, *port};
    }
    const std::optional<quint32> product = registryUInt32(properties.value(QStringLiteral("ProductID")));
    if (!product)
        return std::nullopt;
    // A missing serial becomes 0, so this link can only match a display whose identity also has
    // serial 0.
    const quint32 serial = registryUInt32(properties.value(QStringLiteral("SerialNumber"))).value_or(0);
    return PortConnection{std::nullopt, *product, serial, *port};
}

std::optional<quint32> PortConnection::registryUInt32(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        // Going through quint64 keeps the low 32 bits: -1 gives 4294967295 and 4294967298 gives 2.
        return quint32(quint64(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return quint32(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // A fractional number is cut toward zero; one that no integer can hold is not a number here.
        const double d = value.toDouble();
        // Must come before the cast, since converting a double outside the range of qint64 is
        // undefined. The limit lies just inside 2^63, about 9.22e18.
        if (!std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18)
            return std::nullopt;
        return quint32(quint64(qint64(d)));
    }
    default:
        return std::nullopt;
    }
}

std::optional<MacPort> PortConnection::portForDisplay(DisplayID display, const QList<PortConnection>& connections,
                                                       const DisplayServices& services)
{
    if (services.isBuiltin(display))
        return std::nullopt;
    const DisplayIdentity identity = services.identity(display);
    std::optional<MacPort> found;
    for (const PortConnection& c : connections) {
        if (c.model != identity.model || c.serial != identity.serial)
            continue;
        // A link without a vendor is matched by model and serial alone.
        if (c.vendor && *c.vendor != identity.vendor)
            continue;
        // Several links may name the same port, but two different ports, as with two displays of
        // equal identity, leave the answer open.
        if (found && *found != c.port)
            return std::nullopt;
        found = c.port;
    }
    return found;
}

} // namespace lunessa
