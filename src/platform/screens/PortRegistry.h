#pragma once

#include <QList>
#include <QVariantMap>

#include <optional>

namespace lunessa {

// The display links of the machine's ports, one property dictionary per link,
// in a stable order. The keys are those the port parser reads:
//   "Active"                      bool: a display is connected and driven
//   "EDID"                        QByteArray: the display's EDID (may be empty)
//   "ParentPortTypeDescription"   QString: the port's type ("DP", "HDMI-A", ...)
//   "ParentPortNumber"            integer: the port's number within its type
// (the parser also reads "ParentBuiltInPortTypeDescription"/"ParentBuiltInPortNumber",
// "TransportDescription", "ProductID" and "SerialNumber" when a backend has them).
class PortRegistry {
public:
    virtual ~PortRegistry() = default;
    // std::nullopt when the registry cannot be read at all.
    virtual std::optional<QList<QVariantMap>> displayPortServices() const = 0;
};

} // namespace lunessa
