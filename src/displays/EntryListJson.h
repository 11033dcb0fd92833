#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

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

} // namespace lunessa::EntryListJson
