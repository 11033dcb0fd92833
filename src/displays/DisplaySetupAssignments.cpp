#include "displays/DisplaySetupAssignments.h"

#include "platform/Uuid.h"

#include <nlohmann/json.hpp>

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
            return;
        }
    }
    entries.append({key, setup.summary(), presetId});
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
        list.push_back(std::move(entry));
    }
    json top = json::object();
    top["entries"] = std::move(list);
    const std::string text = top.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<DisplaySetupAssignments> DisplaySetupAssignments::fromJsonData(const QByteArray& data)
{
    const json top = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (top.is_discarded() || !top.is_object())
        return std::nullopt;
    const auto list = top.find("entries");
    if (list == top.end() || !list->is_array())
        return std::nullopt;
    DisplaySetupAssignments result;
    for (const json& item : *list) {
        if (!item.is_object())
            return std::nullopt;
        const auto key = item.find("key");
        const auto summary = item.find("summary");
        const auto id = item.find("presetId");
        if (key == item.end() || !key->is_string() || summary == item.end() || !summary->is_string()
            || id == item.end() || !id->is_string())
            return std::nullopt;
        const std::optional<QUuid> presetId = parseUuid(QString::fromStdString(id->get<std::string>()));
        if (!presetId)
            return std::nullopt;
        result.entries.append({QString::fromStdString(key->get<std::string>()),
                               QString::fromStdString(summary->get<std::string>()), *presetId});
    }
    return result;
}

} // namespace lunessa
