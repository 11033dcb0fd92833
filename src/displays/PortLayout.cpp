/*
 * Derives from the connected displays what PortArrangements stores: a key, the origins and the
 * sides. The key depends on which display is on which port and not on the frames, so moving a
 * display changes the origins but leaves the key as it was.
 */
#include "displays/PortLayout.h"

#include <QSet>

#include <algorithm>

namespace lunessa {

bool PortLayout::Display::operator==(const Display& other) const
{
    return token == other.token && name == other.name && port == other.port && frame.x() == other.frame.x()
        && frame.y() == other.frame.y() && frame.width() == other.frame.width()
        && frame.height() == other.frame.height();
}

std::optional<QString> PortLayout::key() const
{
    if (displays.isEmpty())
        return std::nullopt;
    QSet<QString> tokens;
    bool anyPort = false;
    QStringList parts;
    for (const Display& d : displays) {
        if (tokens.contains(d.token))
            return std::nullopt;
        tokens.insert(d.token);
        if (d.port) {
            anyPort = true;
            parts.append(d.token + u'@' + d.port->type + u'@' + QString::number(d.port->number));
        } else {
            parts.append(d.token);
        }
    }
    // Without a port there is no key, and PortArrangements then neither records nor restores.
    if (!anyPort)
        return std::nullopt;
    // Sorting makes the key independent of the display order: "B" on port type "X" number 1 and
    // "A" without a port give "A+B@X@1" either way.
    std::sort(parts.begin(), parts.end());
    return parts.join(u'+');
}

QMap<QString, QPointF> PortLayout::origins() const
{
    QMap<QString, QPointF> result;
    for (const Display& d : displays)
        if (!result.contains(d.token))
            result.insert(d.token, d.frame.topLeft());
    return result;
}

QList<PortArrangementsPlacement> PortLayout::placements() const
{
    using Side = PortArrangementsPlacement::Side;
    auto atZero = [](const Display& d) { return d.frame.x() == 0.0 && d.frame.y() == 0.0; };
    const auto mainIt = std::find_if(displays.begin(), displays.end(), atZero);
    if (mainIt == displays.end())
        return {};
    const QRectF m = mainIt->frame;

    QList<PortArrangementsPlacement> result;
    for (const Display& d : displays) {
        if (!d.port || atZero(d))
            continue;
        const QRectF f = d.frame;
        Side side;
        // Left and right are tested first and touching edges count: beside a main display at x 0,
        // one spanning -1920 to 0 is Left even if it sits higher. Only displays that overlap
        // horizontally are compared by centre, and equal centres give Below.
        if (m.left() >= f.right())
            side = Side::Left;
        else if (m.right() <= f.left())
            side = Side::Right;
        else if (m.center().y() > f.center().y())
            side = Side::Above;
        else
            side = Side::Below;
        result.append({d.name, *d.port, side});
    }
    auto portText = [](const PortArrangementsPlacement& p) {
        return p.port.type + u'@' + QString::number(p.port.number);
    };
    // Ports are compared as text, so number 10 comes before 2 within a type; displays on equal
    // ports keep their list order.
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& l, const auto& r) { return portText(l) < portText(r); });
    return result;
}

} // namespace lunessa
