#pragma once

#include "platform/screens/DisplayServices.h"

#include <QList>
#include <QString>

namespace lunessa {

// What a display ID is made of: the display key ("vendor-model-serial" from
// the EDID; empty when the display has no EDID) and the connector name.
struct DisplayIdSource {
    QString key;
    QString connector;
};

// Stable, non-zero 32-bit IDs for the connected displays, one per source in
// the same order. The ID is the FNV-1a hash of the display key, so a display
// keeps its ID across reconnections, other sockets and restarts. When several
// connected displays share a key, the first of them in connector-name order
// keeps the plain key hash and each later one hashes key and connector name.
// A display without a key hashes its connector name. Should two IDs still
// collide, the later one takes the next free number.
QList<DisplayID> assignDisplayIds(const QList<DisplayIdSource>& sources);

// FNV-1a over the UTF-8 bytes of `text`, never 0.
DisplayID displayIdHash(const QString& text);

} // namespace lunessa
