#include "displays/EntryListJson.h"

#include "platform/formats/StrictJson.h"

namespace lunessa::EntryListJson {

using json = nlohmann::ordered_json;

std::optional<json> parseEntries(const QByteArray& data)
{
    json top;
    try {
        // An arrangement's origin ("0-0-0":[0,0]) is the densest part of
        // either record: more than 4 bytes a value.
        top = lunessa::json::parse(data, std::size_t(data.size() / 4 + 64));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
    if (!top.is_object())
        return std::nullopt;
    const auto list = top.find("entries");
    if (list == top.end() || !list->is_array())
        return std::nullopt;
    return std::move(*list);
}

QByteArray document(json entries)
{
    json top = json::object();
    top["entries"] = std::move(entries);
    const std::string text = top.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<QString> stringMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

quint64 useMember(const json& object)
{
    const auto it = object.find("lastUse");
    return it != object.end() && it->is_number_unsigned() ? it->get<quint64>() : 0;
}

} // namespace lunessa::EntryListJson
