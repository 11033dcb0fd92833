#pragma once

#include "platform/screens/DisplayServices.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lunessa {

// The bytes of a display's EDID block, read the same way for every source
// (RandR output property, /sys/class/drm/<connector>/edid), so that a display
// and the port it hangs on always agree about who it is.

// Vendor, model and serial of the display, by the same rule for displays and
// for the port registry's connections: only the first 16
// bytes are looked at; there must be 16 of them and they must start with
// 00 FF. Then vendor = byte 8 * 256 + byte 9, model = byte 10 + byte 11 * 256,
// serial = bytes 12..15 as a little-endian 32-bit number.
std::optional<DisplayIdentity> edidIdentity(QByteArrayView edid);

// The identity as the display key text: "vendor-model-serial", decimal.
QString displayKeyText(const DisplayIdentity& identity);

// The monitor name of the base block (display descriptor 0xFC): up to 13
// characters, cut at the line feed, surrounding spaces trimmed. Empty when the
// block has no name or is not a valid base block.
QString edidMonitorName(QByteArrayView edid);

// The EDID bytes of a DRM connector ("DP-1", "HDMI-A-1") from
// <root>/card*-<connector>/edid; empty when there is none.
QByteArray readConnectorEdid(const QString& connector, const QString& root = QStringLiteral("/sys/class/drm"));

// Connector names of panels built into the machine (eDP, LVDS, DSI).
bool isBuiltinConnector(const QString& connector);

} // namespace lunessa
