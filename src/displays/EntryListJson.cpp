#include "displays/EntryListJson.h"

#include "platform/formats/StrictJson.h"

namespace lunessa::EntryListJson {

using json = nlohmann::ordered_json;

std::optional<json> parseEntries(const QByteArray& data)
{
    json top;
    try {
        top = lunessa::json::parse(data);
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

} // namespace lunessa::EntryListJson
