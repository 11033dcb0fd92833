#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lunessa {

// Every JSON document of the application is read and written through this type:
// objects keep their keys in insertion order, so records are written in the
// order of their fields.
using Json = nlohmann::ordered_json;

// A JSON value that does not have the expected shape: a missing key, a null
// where a value is required, a wrong type, a number out of range. what() names
// the place ("timeVariants[1].hour") and the reason, in English, for the log.
class JsonDecodeError : public std::runtime_error {
public:
    JsonDecodeError(std::string path, std::string reason);

    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

    // The same error seen from one level further out: "hour" inside element 1
    // of "timeVariants" becomes "timeVariants[1].hour".
    JsonDecodeError within(std::string_view key) const;
    JsonDecodeError within(std::size_t index) const;

private:
    std::string m_path;
    std::string m_reason;
};

// A value that JSON cannot hold faithfully (a NaN or an infinite number, text
// that is not valid Unicode). Writing fails instead of putting null in its place.
class JsonEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a number written with a fraction part or exponent (12.0, 1e3) counts
// as an integer when its value is whole. 12.5 never does.
enum class IntegralFloats { refused, accepted };

namespace json {

// ---- Parsing and writing whole documents ----

// The most members one object may have, as written (a repeated key counts each
// time). Every object we write has a fixed set of fields (a preset has twelve)
// or one member per display (an arrangement's origins); ten thousand is
// hundreds of times what any of them holds.
inline constexpr std::size_t maxObjectMembers = 10000;

// The most arrays and objects one value may sit inside, the document's own
// outer one included. Our records nest at most six deep (the settings'
// arrangements: the document, its entries, an entry, its placements, a
// placement, its port).
inline constexpr std::size_t maxDepth = 16;

// Parses UTF-8 JSON text in time linear in its length, but for the keys of
// each object, which are sorted to find a repeated one (n log n). Syntax
// errors, invalid UTF-8, numbers beyond the range of a double (1e400), an
// object of more than maxObjectMembers members and containers nested deeper
// than maxDepth throw JsonDecodeError. A key
// that is repeated keeps its first place and takes the last value.
Json parse(const QByteArray& utf8);

// The same, refusing a document of more than `maxValues` values (arrays,
// objects and the values in them, each counting one) as soon as it has read
// that many. A reader whose honest documents take at least n bytes a value
// passes utf8.size() / n: a document of the same size in any other shape
// then builds no more than an honest one does.
Json parse(const QByteArray& utf8, std::size_t maxValues);

// What a reader lets parse build of a document.
struct ParseBounds {
    // The most values (arrays, objects and the values in them, each counting
    // one) the document may hold, built or passed over.
    std::size_t maxValues = std::numeric_limits<std::size_t>::max();
    // The most memory the values built may take, in bytes as the parse
    // estimates it (what each allocation asks, and a little more). Counted as values are built and never given back (the
    // earlier values of a repeated key count too), so it bounds the most the
    // document holds at once. A value costs more than its text: an empty
    // array, two bytes of text, is a node and a container.
    std::size_t maxBuiltBytes = std::numeric_limits<std::size_t>::max();
    // The keys whose values the reader decodes, in objects at any depth. The
    // value of any other key is read as JSON (its syntax, depth, members and
    // values bounded as everywhere) but not built, so that what a reader
    // never looks at costs nothing to hold. Empty: every value is built.
    std::vector<std::string> keptKeys;
};

// The same under the reader's bounds: a document past either bound is
// refused as soon as the parse passes it, before the value is built.
Json parse(const QByteArray& utf8, const ParseBounds& bounds);

// Compact JSON text. Throws JsonEncodeError when the value holds a non-finite
// number anywhere, or text that is not valid UTF-8.
QByteArray dump(const Json& value);

// ---- Writing single values ----

// A JSON number for a double; throws JsonEncodeError (naming the key) when the
// value is not finite.
Json number(double value, std::string_view key);
Json string(const QString& value);
// The UUID in its upper-case 36-character form.
Json uuid(const QUuid& value);

// ---- Reading single values (the key is only used for the message) ----

bool toBool(const Json& value, std::string_view key = {});
double toDouble(const Json& value, std::string_view key = {});
qint64 toInt64(const Json& value, IntegralFloats floats, std::string_view key = {});
QString toString(const Json& value, std::string_view key = {});
// A UUID in its 36-character text form, either case.
QUuid toUuid(const Json& value, std::string_view key = {});
const Json& toArray(const Json& value, std::string_view key = {});
const Json& toObject(const Json& value, std::string_view key = {});

// ---- Reading fields of an object ----

// The value of a key that must be present and not null.
const Json& required(const Json& object, std::string_view key);
// The value of a key, or nullptr when the key is missing or null.
const Json* optional(const Json& object, std::string_view key);

bool requireBool(const Json& object, std::string_view key);
double requireDouble(const Json& object, std::string_view key);
qint64 requireInt64(const Json& object, std::string_view key, IntegralFloats floats);
QString requireString(const Json& object, std::string_view key);
QUuid requireUuid(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);
const Json& requireObject(const Json& object, std::string_view key);

std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<qint64> optionalInt64(const Json& object, std::string_view key, IntegralFloats floats);
std::optional<QUuid> optionalUuid(const Json& object, std::string_view key);
const Json* optionalArray(const Json& object, std::string_view key);

// Runs decode(element) for each element of an array and collects the results;
// an error inside element i is reported as "[i]..." of the array's key.
template <typename Container, typename Decode>
Container decodeArray(const Json& array, std::string_view key, Decode decode)
{
    const Json& items = toArray(array, key);
    Container out;
    out.reserve(static_cast<decltype(out.size())>(items.size()));
    std::size_t index = 0;
    for (const Json& item : items) {
        try {
            out.push_back(decode(item));
        } catch (const JsonDecodeError& e) {
            throw e.within(index).within(key);
        }
        ++index;
    }
    return out;
}

// A short description of a value's JSON type for messages ("a string", "null").
std::string typeName(const Json& value);

} // namespace json
} // namespace lunessa
