#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

namespace lunessa {

// One physical port of the computer: its type description and its number
// within that type.
struct MacPort {
    QString type;
    qint64 number = 0;

    // The port described by a registry dictionary, or none. The first rule that
    // yields a port wins: the pair "ParentBuiltInPortTypeDescription" /
    // "ParentBuiltInPortNumber", the pair "ParentPortTypeDescription" /
    // "ParentPortNumber", then "TransportDescription" of the form "Port-<type>@<number>".
    static std::optional<MacPort> fromProperties(const QVariantMap& properties);

    // {"type": ..., "number": ...}; reading needs both members with the right kinds.
    nlohmann::ordered_json toJson() const;
    static std::optional<MacPort> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const MacPort&) const = default;
};

inline size_t qHash(const MacPort& port, size_t seed = 0)
{
    return qHashMulti(seed, port.type, port.number);
}

} // namespace lunessa
