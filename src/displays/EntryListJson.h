#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

// The JSON documents in which the display records keep their entries:
// {"entries": [ ... ]}. Both the reading and the writing side live here so the
// records agree on the envelope.
namespace lunessa::EntryListJson {

// The "entries" array of a document; nothing when the data is not JSON as
// json::parse reads it (which bounds the members of an object), not an object,
// or has no "entries" array.
std::optional<nlohmann::ordered_json> parseEntries(const QByteArray& data);

// Compact text of the document holding `entries`.
QByteArray document(nlohmann::ordered_json entries);

// The string member `name` of `object`; nothing when it is missing or not a string.
std::optional<QString> stringMember(const nlohmann::ordered_json& object, const char* name);

// The entry's "lastUse" count; 0 when it is missing or not a whole number
// above 0 (older records have none).
quint64 useMember(const nlohmann::ordered_json& object);

// Keeps the `limit` entries of the largest lastUse (of equal use, the later in
// the list) in their order and drops the others, in one sort when there are
// too many. `uses` becomes at least the largest lastUse kept.
template <typename Entry>
void forgetLeastRecentlyUsedEntries(QList<Entry>& entries, qsizetype limit, quint64& uses)
{
    if (entries.size() <= limit)
        return;
    QList<qsizetype> order(entries.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Most recently used first; the later of two equal uses first.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return entries[a].lastUse != entries[b].lastUse ? entries[a].lastUse > entries[b].lastUse : a > b;
    });
    QList<bool> kept(entries.size(), false);
    for (qsizetype i = 0; i < limit; ++i)
        kept[order[i]] = true;
    QList<Entry> remaining;
    remaining.reserve(limit);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (kept[i]) {
            uses = std::max(uses, entries[i].lastUse);
            remaining.append(std::move(entries[i]));
        }
    }
    entries = std::move(remaining);
}

} // namespace lunessa::EntryListJson
