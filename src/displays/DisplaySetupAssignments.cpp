/*
 * Remembers which preset belongs to which set of displays, and stores that list as JSON. Entries
 * are found by DisplaySetup::key(). The counter m_uses acts as a clock: assign() stamps an entry
 * with the next number, and forgetLeastRecentlyUsed() hands the stamps' counter and the size limit
 * to EntryListJson. Looking a preset up does not renew its stamp.
 */
#include "displays/DisplaySetupAssignments.h"

#include "displays/EntryListJson.h"
#include "platform/formats/Uuid.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lunessa {

using json = nlohmann::ordered_json;

std::optional<QUuid> DisplaySetupAssignments::presetId(const QString& key) const
{
    for (const Entry& e : entries)
        if (e.key == key)
            return e.presetId;
    return std::nullopt;
}

void DisplaySetupAssignments::assign(const QUuid& presetId, const DisplaySetup& setup)
{
    const QString key = setup.key();
    for (Entry& e : entries) {
        if (e.key == key) {
            e.presetId = presetId;
            e.summary = setup.summary();
            // Takes the larger of counter and stamp, so the new stamp exceeds the old one even if
            // the counter lags behind: with m_uses 3 and lastUse 7, both become 8.
            e.lastUse = m_uses = std::max(m_uses, e.lastUse) + 1;
            return;
        }
    }
    entries.append({key, setup.summary(), presetId, ++m_uses});
    // Trimming is needed here alone, because the branch above reuses an entry and the list does
    // not grow.
    forgetLeastRecentlyUsed();
}

void DisplaySetupAssignments::forgetLeastRecentlyUsed()
{
    EntryListJson::forgetLeastRecentlyUsedEntries(entries, maxEntries, m_uses);
}

void DisplaySetupAssignments::removeEntries(const QString& key)
{
    entries.removeIf([&](const Entry& e) { return e.key == key; });
}

void DisplaySetupAssignments::removeEntries(const QSet<QUuid>& keeping)
{
    entries.removeIf([&](const Entry& e) { return !keeping.contains(e.presetId); });
}

QByteArray DisplaySetupAssignments::toJsonData() const
{
    json list = json::array();
    for (const Entry& e : entries) {
        json entry = json::object();
        entry["key"] = e.key.toStdString();
        entry["summary"] = e.summary.toStdString();
        entry["presetId"] = uuidString(e.presetId).toStdString();
        // A stamp of 0 is left out of the document.
        if (e.lastUse > 0)
            entry["lastUse"] = e.lastUse;
        list.push_back(std::move(entry));
    }
    return EntryListJson::document(std::move(list));
}

std::optional<DisplaySetupAssignments> DisplaySetupAssignments::fromJsonData(const QByteArray& data)
{
    using EntryListJson::stringMember;
    const std::optional<json> list = EntryListJson::parseEntries(data);
    if (!list)
        return std::nullopt;
    DisplaySetupAssignments result;
    for (const json& item : *list) {
        // One malformed entry rejects the whole document, so the caller never gets a partly read
        // list.
        if (!item.is_object())
            return std::nullopt;
        const std::optional<QString> key = stringMember(item, "key");
        const std::optional<QString> summary = stringMember(item, "summary");
        const std::optional<QString> id = stringMember(item, "presetId");
        if (!key || !summary || !id)
            return std::nullopt;
        const std::optional<QUuid> presetId = parseUuid(*id);
        if (!presetId)
            return std::nullopt;
        const quint64 lastUse = EntryListJson::useMember(item);
        // The counter resumes at the highest stamp read, so the next assignment ranks as newer
        // than the loaded ones.
        result.m_uses = std::max(result.m_uses, lastUse);
        result.entries.append({*key, *summary, *presetId, lastUse});
    }
    return result;
}

} // namespace lunessa
