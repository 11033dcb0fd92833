/*
 * Finds a physical port in a registry dictionary and converts ports to and from JSON. The
 * dictionary lookup tries its sources in a fixed order, and an incomplete pair counts as absent,
 * so the search moves on to the next source. Both readers return none rather than a partly filled
 * port.
 */
#include "displays/MacPort.h"

#include "displays/PortConnection.h"

#include <QRegularExpression>

namespace lunessa {

namespace {

std::optional<MacPort> fromPair(const QVariantMap& properties, const char* typeKey, const char* numberKey)
{
    const QVariant type = properties.value(QLatin1String(typeKey));
    if (type.typeId() != QMetaType::QString || type.toString().isEmpty())
        return std::nullopt;
    const std::optional<quint32> number = PortConnection::registryUInt32(properties.value(QLatin1String(numberKey)));
    if (!number)
        return std::nullopt;
    // The number has already been cut to 32 bits by registryUInt32, so it lies between 0 and
    // 4294967295 even when the registry held a negative integer.
    return MacPort{type.toString(), qint64(*number)};
}

} // namespace

std::optional<MacPort> MacPort::fromProperties(const QVariantMap& properties)
{
    if (auto port = fromPair(properties, "ParentBuiltInPortTypeDescription", "ParentBuiltInPortNumber"))
        return port;
    if (auto port = fromPair(properties, "ParentPortTypeDescription", "ParentPortNumber"))
        return port;
    const QVariant transport = properties.value(QStringLiteral("TransportDescription"));
    if (transport.typeId() != QMetaType::QString)
        return std::nullopt;
    // The first group is greedy and the end is not anchored: "Port-A@1@2/x" gives type "A@1" and
    // number 2, and the rest is ignored.
    static const QRegularExpression pattern(QStringLiteral("^Port-(.+)@(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(transport.toString());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The digits can be longer than a qint64 holds; `ok` is then false and there is no port.
    const qint64 number = match.captured(2).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return MacPort{match.captured(1), number};
}

nlohmann::ordered_json MacPort::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["type"] = type.toStdString();
    json["number"] = number;
    return json;
}

std::optional<MacPort> MacPort::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto type = json.find("type");
    const auto number = json.find("number");
    if (type == json.end() || !type->is_string() || number == json.end())
        return std::nullopt;
    qint64 value = 0;
    if (number->is_number_integer()) {
        // An unsigned value above INT64_MAX would turn negative in the conversion below. Negative
        // integers are held as signed and pass, while 1.0 is a float and is refused.
        if (number->is_number_unsigned() && number->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        value = number->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    return MacPort{QString::fromStdString(type->get<std::string>()), value};
}

} // namespace lunessa
