#pragma once

#include "displays/MacPort.h"
#include "displays/PortArrangements.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace lunessa {

// The connected displays with the ports they are plugged into, in the order of
// the active display list. Frames are in the display-configuration space (y down).
struct PortLayout {
    struct Display {
        QString token; // the display key
        QString name;
        std::optional<MacPort> port;
        QRectF frame;

        // Exact comparison (QRectF's own == tolerates tiny differences).
        bool operator==(const Display& other) const;
    };

    QList<Display> displays;

    // "token@type@number" (or the bare token) per display, sorted as text and
    // joined with "+"; none without displays, without any port, or with a token twice.
    std::optional<QString> key() const;
    // Token -> origin of the frame; the first display keeps a repeated token.
    QMap<QString, QPointF> origins() const;
    // Where every ported display stands relative to the main display (the first
    // one at exactly (0, 0)), sorted by port; empty without a main display.
    QList<PortArrangementsPlacement> placements() const;

    bool operator==(const PortLayout&) const = default;
};

} // namespace lunessa

