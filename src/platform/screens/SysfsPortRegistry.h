#pragma once

#include "platform/screens/PortRegistry.h"

#include <QString>

namespace lunessa {

// The port registry of the kernel's display connectors under /sys/class/drm:
// one dictionary per folder card<N>-<TYPE>-<M>, ordered by card, type and number.
// - "Active" is true when `status` reads "connected" and `enabled` reads "enabled".
// - "EDID" holds the bytes of `edid` (empty when the display gave none).
// - The port is <TYPE> and <M>; connectors of card<N> with N > 0 get the type
//   "card<N>:<TYPE>" so that equal connectors of two graphics cards differ.
// Built-in panels (eDP, LVDS, DSI) have no port and are left out, as are the
// Writeback and Virtual connectors that drive no physical socket.
class SysfsPortRegistry : public PortRegistry {
public:
    explicit SysfsPortRegistry(QString root = QStringLiteral("/sys/class/drm"));
    std::optional<QList<QVariantMap>> displayPortServices() const override;

private:
    QString m_root;
};

} // namespace lunessa
