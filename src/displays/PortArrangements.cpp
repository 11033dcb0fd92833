/*
 * Remembers where the displays stood for each port layout, decides on a display change whether to
 * record or restore, and stores the memory as JSON. Lookups by key use the first matching entry.
 * record() and markUsed() draw from one growing counter, m_uses, which gives the order in which
 * entries are forgotten. The decision itself changes nothing; recording and marking as used are
 * separate calls. Reading is all or nothing: one malformed entry rejects the whole document.
 */
#include "displays/PortArrangements.h"

#include "displays/EntryListJson.h"
#include "displays/PortLayout.h"

#include <algorithm>
#include <cmath>

namespace lunessa {

using json = nlohmann::ordered_json;

// Both maps iterate in key order, so one parallel walk compares them, and the size check keeps
// `other` from running past its end. A NaN coordinate makes a map unequal even to its own copy.
bool originsEqual(const QMap<QString, QPointF>& a, const QMap<QString, QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(), other = b.constBegin(); it != a.constEnd(); ++it, ++other) {
        if (it.key() != other.key() || it->x() != other->x() || it->y() != other->y())
            return false;
    }
    return true;
}

QString PortArrangementsPlacement::sideText(Side side)
{
    switch (side) {
    case Side::Left:
        return QStringLiteral("left");
    case Side::Right:
        return QStringLiteral("right");
    case Side::Above:
        return QStringLiteral("above");
    case Side::Below:
        return QStringLiteral("below");
    }
    return {};
}

// Searches through sideText(), so reading and writing share one spelling. The comparison is
// case-sensitive: "Left" gives none.
std::optional<PortArrangementsPlacement::Side> PortArrangementsPlacement::sideFromText(const QString& text)
{
    for (Side side : {Side::Left, Side::Right, Side::Above, Side::Below})
        if (sideText(side) == text)
            return side;
    return std::nullopt;
}

// The use count takes part, so marking an entry as used makes the table unequal to its earlier
// copy even though no display moved.
bool PortArrangements::Entry::operator==(const Entry& other) const
{
    return key == other.key && originsEqual(origins, other.origins) && placements == other.placements
        && lastUse == other.lastUse;
}

bool PortArrangements::Decision::operator==(const Decision& other) const
{
    return kind == other.kind && originsEqual(origins, other.origins);
}

// The pointer aims into `entries` and is good only until that list is next changed.
const PortArrangements::Entry* PortArrangements::entry(const QString& key) const
{
    for (const Entry& e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

bool PortArrangements::matches(const PortLayout& layout) const
{
    const std::optional<QString> key = layout.key();
    if (!key)
        return false;
    const Entry* e = entry(*key);
    // Only the positions and sides are compared; the use count plays no part here.
    return e && originsEqual(e->origins, layout.origins()) && e->placements == layout.placements();
}

void PortArrangements::record(const PortLayout& layout)
{
    const std::optional<QString> key = layout.key();
    if (!key)
        return;
    for (Entry& e : entries) {
        if (e.key == *key) {
            e.origins = layout.origins();
            e.placements = layout.placements();
            // The counter is first raised to the entry's own count, because `entries` is public
            // and can hold a count that m_uses has not seen. With m_uses 4 and lastUse 9, both
            // become 10.
            e.lastUse = m_uses = std::max(m_uses, e.lastUse) + 1;
            return;
        }
    }
    // Only an append can push the list past maxEntries, so only this path trims. With 300 entries
    // held, the new one makes 301 and one entry is dropped.
    entries.append({*key, layout.origins(), layout.placements(), ++m_uses});
    forgetLeastRecentlyUsed();
}

// Touches only the use count; the stored origins and placements stay as they were.
bool PortArrangements::markUsed(const QString& key)
{
    for (Entry& e : entries) {
        if (e.key == key) {
            e.lastUse = m_uses = std::max(m_uses, e.lastUse) + 1;
            return true;
        }
    }
    return false;
}

void PortArrangements::forgetLeastRecentlyUsed()
{
    EntryListJson::forgetLeastRecentlyUsedEntries(entries, maxEntries, m_uses);
}

// Without a usable key, or when disabled, the answer is None. A layout that differs from lastKey
// and has an entry is compared with its stored origins, and Restore is returned only when a
// display is out of place.
PortArrangements::Decision PortArrangements::arrangementToRestore(bool enabled, const std::optional<QString>& lastKey,
                                                                  const PortLayout& layout) const
{
    using Kind = Decision::Kind;
    if (!enabled)
        return {};
    const std::optional<QString> key = layout.key();
    if (!key)
        return {};
    // While the layout stays the same, the current positions win: they are to be recorded over the
    // stored ones, so a display moved by hand is not moved back.
    if (lastKey && *lastKey == *key)
        return {Kind::Record, {}};
    const Entry* e = entry(*key);
    if (!e)
        return {Kind::Record, {}};
    const QMap<QString, QPointF> current = layout.origins();
    // Stored origins are used only when they name exactly the displays now present. Otherwise some
    // display would have no target or a target would have no display, so the layout is to be
    // recorded afresh.
    if (QSet<QString>(e->origins.keyBegin(), e->origins.keyEnd())
        != QSet<QString>(current.keyBegin(), current.keyEnd()))
        return {Kind::Record, {}};
    // Each axis may differ by up to one point: a stored x of 1920 against 1921 is close enough,
    // 1921.5 is not. One display out of place returns the origins of all of them, since they form
    // one arrangement.
    for (auto it = e->origins.constBegin(); it != e->origins.constEnd(); ++it) {
        const QPointF now = current.value(it.key());
        // A stored origin that is not finite never compares as within a point: restoring
        // it is refused later, before any integer conversion.
        if (!(std::abs(it->x() - now.x()) <= 1.0) || !(std::abs(it->y() - now.y()) <= 1.0))
            return {Kind::Restore, e->origins};
    }
    // Everything already stands where the entry says, so there is nothing to move or record.
    return {};
}

std::optional<QByteArray> PortArrangements::toJsonData() const
{
    json list = json::array();
    for (const Entry& e : entries) {
        // The origins are appended: json's operator[] searches the members
        // before each one. Distinct tokens are distinct in UTF-8 unless one
        // holds a lone surrogate; such an entry is written by operator[], which
        // keeps one member of a written form.
        json origins = json::object();
        json::object_t& members = origins.get_ref<json::object_t&>();
        const bool distinct = std::all_of(
            e.origins.keyBegin(), e.origins.keyEnd(), [](const QString& token) { return token.isValidUtf16(); });
        if (distinct)
            members.reserve(std::size_t(e.origins.size()));
        for (auto it = e.origins.constBegin(); it != e.origins.constEnd(); ++it) {
            // The JSON library writes a number that is not finite as null, which fromJsonData()
            // would refuse together with every other entry. Failing here keeps such a document
            // from being produced.
            if (!std::isfinite(it->x()) || !std::isfinite(it->y()))
                return std::nullopt;
            json point = json::array({it->x(), it->y()});
            if (distinct)
                members.emplace_back(it.key().toStdString(), std::move(point));
            else
                origins[it.key().toStdString()] = std::move(point);
        }
        json placements = json::array();
        for (const Placement& p : e.placements) {
            json placement = json::object();
            placement["name"] = p.name.toStdString();
            placement["port"] = p.port.toJson();
            placement["side"] = Placement::sideText(p.side).toStdString();
            placements.push_back(std::move(placement));
        }
        json entry = json::object();
        entry["key"] = e.key.toStdString();
        entry["origins"] = std::move(origins);
        entry["placements"] = std::move(placements);
        // Leaving out 0 loses nothing, because useMember() reads a missing count as 0.
        if (e.lastUse > 0)
            entry["lastUse"] = e.lastUse;
        list.push_back(std::move(entry));
    }
    return EntryListJson::document(std::move(list));
}

namespace {

// Integers are accepted as well as fractions, so [0,0] reads the same as [0.0,0.0].
std::optional<double> finiteNumber(const json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

std::optional<PortArrangements> PortArrangements::fromJsonData(const QByteArray& data)
{
    using EntryListJson::stringMember;
    const std::optional<json> list = EntryListJson::parseEntries(data);
    if (!list)
        return std::nullopt;
    PortArrangements result;
    // Entries with equal keys are all kept in document order; lookups then find the first. The
    // list is not trimmed to maxEntries here.
    for (const json& item : *list) {
        if (!item.is_object())
            return std::nullopt;
        Entry e;
        const std::optional<QString> key = stringMember(item, "key");
        const auto origins = item.find("origins");
        const auto placements = item.find("placements");
        if (!key || origins == item.end() || !origins->is_object() || placements == item.end()
            || !placements->is_array())
            return std::nullopt;
        e.key = *key;
        for (auto it = origins->begin(); it != origins->end(); ++it) {
            const json& point = it.value();
            if (!point.is_array() || point.size() != 2)
                return std::nullopt;
            const std::optional<double> x = finiteNumber(point[0]);
            const std::optional<double> y = finiteNumber(point[1]);
            if (!x || !y)
                return std::nullopt;
            e.origins.insert(QString::fromStdString(it.key()), QPointF(*x, *y));
        }
        for (const json& p : *placements) {
            if (!p.is_object())
                return std::nullopt;
            const std::optional<QString> name = stringMember(p, "name");
            const std::optional<QString> sideText = stringMember(p, "side");
            const auto port = p.find("port");
            if (!name || !sideText || port == p.end())
                return std::nullopt;
            const std::optional<MacPort> macPort = MacPort::fromJson(*port);
            const std::optional<Side> side = Placement::sideFromText(*sideText);
            if (!macPort || !side)
                return std::nullopt;
            e.placements.append({*name, *macPort, *side});
        }
        e.lastUse = EntryListJson::useMember(item);
        // The counter resumes from the largest count read: after entries with 3, 8 and 5, the next
        // use gets 9 and ranks above all of them.
        result.m_uses = std::max(result.m_uses, e.lastUse);
        result.entries.append(std::move(e));
    }
    return result;
}

} // namespace lunessa
