#include "displays/EntryListJson.h"

#include "platform/formats/StrictJson.h"

namespace lunessa::EntryListJson {

using json = nlohmann::ordered_json;

std::optional<json> parseEntries(const QByteArray& data)
{
    json top;
    try {
        // An arrangement's origin ("0-0-0":[0,0]) is the densest part of
        // either record: more than 4 bytes a value. In memory the densest
        // records we write (entries with nothing but a short key) take about
        // 8.4 bytes a byte of their text; 12 leaves room for that and refuses
        // a document of empty strings or arrays once it has built about half
        // of what its value bound lets in.
        constexpr std::size_t builtBytesPerByte = 12;
        lunessa::json::ParseBounds bounds;
        bounds.maxValues = std::size_t(data.size() / 4 + 64);
        bounds.maxBuiltBytes = std::size_t(data.size()) * builtBytesPerByte + 4096;
        top = lunessa::json::parse(data, bounds);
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
