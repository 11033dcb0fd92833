#include "platform/formats/StrictJson.h"

#include "platform/formats/Uuid.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lunessa {

namespace {

std::string message(const std::string& path, const std::string& reason)
{
    return path.empty() ? reason : path + ": " + reason;
}

std::string joinPath(std::string_view outer, const std::string& inner)
{
    std::string out(outer);
    if (inner.empty())
        return out;
    if (out.empty() || inner.front() == '[')
        return out + inner;
    return out + "." + inner;
}

[[noreturn]] void fail(std::string_view key, const std::string& reason)
{
    throw JsonDecodeError(std::string(key), reason);
}

[[noreturn]] void wrongType(const Json& value, std::string_view key, const char* expected)
{
    fail(key, std::string("expected ") + expected + ", found " + json::typeName(value));
}

// The document as the library's own parser builds it, but with each member
// appended instead of placed by a search through the members before it (an
// ordered object finds a key by a linear search, which made an object of n
// members cost n * n / 2 comparisons). A repeated key is found through a hash
// of the keys once an object has more than a few members; it keeps its first
// place and takes the last value, as with the library's parser.
class DocumentBuilder {
public:
    explicit DocumentBuilder(Json& root)
        : m_root(root)
    {
    }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)); }
    bool string(Json::string_t& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return put(Json(std::move(value))); }

    bool start_object(std::size_t)
    {
        m_open.push_back(place(Json::object()));
        m_objects.emplace_back();
        return true;
    }

    bool key(Json::string_t& key)
    {
        OpenObject& object = m_objects.back();
        if (const std::optional<std::size_t> at = object.find(key)) {
            object.next = *at;
            return true;
        }
        if (object.members.size() >= json::maxObjectMembers)
            fail({}, "an object has more than " + std::to_string(json::maxObjectMembers) + " members");
        object.add(std::move(key));
        return true;
    }

    bool end_object()
    {
        OpenObject& object = m_objects.back();
        Json::object_t& members = m_open.back()->get_ref<Json::object_t&>();
        members.reserve(object.members.size());
        for (auto& [key, value] : object.members)
            members.emplace_back(std::move(key), std::move(value));
        m_objects.pop_back();
        m_open.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        m_open.push_back(place(Json::array()));
        return true;
    }

    bool end_array()
    {
        m_open.pop_back();
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    // The members of an object being read, kept apart from the tree until the
    // object ends: their keys can move (an ordered object's keys are const, so
    // growing it would copy every value read so far).
    struct OpenObject {
        // Up to this many members a search is as quick as a hash.
        static constexpr std::size_t searched = 16;

        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;  // filled once there are more than `searched`
        std::size_t next = 0;                                // the member the next value is for

        std::optional<std::size_t> find(const std::string& key) const
        {
            if (members.size() <= searched) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    if (members[i].first == key)
                        return i;
                return std::nullopt;
            }
            const auto it = index.find(key);
            return it == index.end() ? std::nullopt : std::optional(it->second);
        }

        void add(std::string&& key)
        {
            next = members.size();
            if (members.size() == searched) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    index.emplace(members[i].first, i);
            }
            if (members.size() >= searched)
                index.emplace(key, next);
            members.emplace_back(std::move(key), Json());
        }
    };

    // Puts a value where the innermost open container takes its next one and
    // returns where it went.
    Json* place(Json&& value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_open.back();
        if (container.is_array()) {
            Json::array_t& items = container.get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        OpenObject& object = m_objects.back();
        Json& slot = object.members[object.next].second;
        slot = std::move(value);
        return &slot;
    }

    bool put(Json&& value)
    {
        place(std::move(value));
        return true;
    }

    Json& m_root;
    // The containers being read, outermost first. An array grows in place; an
    // object stays empty in the tree until it ends, its members in m_objects.
    // Only the innermost container grows, so these stay valid.
    std::vector<Json*> m_open;
    // Moving an open object keeps its members where they are (a moved vector
    // keeps its buffer), which the pointers in m_open rely on.
    static_assert(std::is_nothrow_move_constructible_v<OpenObject>);
    std::vector<OpenObject> m_objects;
};

void checkFinite(const Json& value, std::string& path)
{
    switch (value.type()) {
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>()))
            throw JsonEncodeError("Cannot write " + (path.empty() ? std::string("a value") : "\"" + path + "\"")
                                  + ": the number is not finite");
        break;
    case Json::value_t::object:
        for (const auto& [key, item] : value.items()) {
            const std::size_t size = path.size();
            path = joinPath(path, key);
            checkFinite(item, path);
            path.resize(size);
        }
        break;
    case Json::value_t::array: {
        std::size_t index = 0;
        for (const Json& item : value) {
            const std::size_t size = path.size();
            path += "[" + std::to_string(index++) + "]";
            checkFinite(item, path);
            path.resize(size);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

JsonDecodeError::JsonDecodeError(std::string path, std::string reason)
    : std::runtime_error(message(path, reason))
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

JsonDecodeError JsonDecodeError::within(std::string_view key) const
{
    return JsonDecodeError(joinPath(key, m_path), m_reason);
}

JsonDecodeError JsonDecodeError::within(std::size_t index) const
{
    return JsonDecodeError(joinPath("[" + std::to_string(index) + "]", m_path), m_reason);
}

namespace json {

std::string typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "the integer " + value.dump();
    case Json::value_t::number_float:
        return "the number " + value.dump();
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    default:
        return "an unsupported value";
    }
}

Json parse(const QByteArray& utf8)
{
    Json root;
    DocumentBuilder builder(root);
    try {
        Json::sax_parse(utf8.cbegin(), utf8.cend(), &builder);
    } catch (const nlohmann::json::exception& e) {
        fail({}, std::string("not valid JSON (") + e.what() + ")");
    }
    return root;
}

QByteArray dump(const Json& value)
{
    std::string path;
    checkFinite(value, path);
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception& e) {
        throw JsonEncodeError(std::string("Cannot write JSON: ") + e.what());
    }
}

Json number(double value, std::string_view key)
{
    if (!std::isfinite(value))
        throw JsonEncodeError("Cannot write \"" + std::string(key) + "\": the number is not finite");
    return Json(value);
}

Json string(const QString& value)
{
    return Json(value.toStdString());
}

Json uuid(const QUuid& value)
{
    return Json(uuidString(value).toStdString());
}

bool toBool(const Json& value, std::string_view key)
{
    if (!value.is_boolean())
        wrongType(value, key, "true or false");
    return value.get<bool>();
}

double toDouble(const Json& value, std::string_view key)
{
    if (!value.is_number())
        wrongType(value, key, "a number");
    const double d = value.get<double>();
    if (!std::isfinite(d))
        fail(key, "the number is not finite");
    return d;
}

qint64 toInt64(const Json& value, IntegralFloats floats, std::string_view key)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(key, "the integer " + value.dump() + " is out of range");
        return static_cast<qint64>(u);
    }
    case Json::value_t::number_float: {
        if (floats == IntegralFloats::refused)
            wrongType(value, key, "an integer");
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d)
            wrongType(value, key, "an integer");
        // 2^63 is exactly representable; every whole double below it fits.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            fail(key, "the number " + value.dump() + " is out of range");
        return static_cast<qint64>(d);
    }
    default:
        wrongType(value, key, "an integer");
    }
}

QString toString(const Json& value, std::string_view key)
{
    if (!value.is_string())
        wrongType(value, key, "a string");
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QUuid toUuid(const Json& value, std::string_view key)
{
    if (!value.is_string())
        wrongType(value, key, "a UUID string");
    const auto id = parseUuid(toString(value, key));
    if (!id)
        fail(key, "\"" + value.get<std::string>() + "\" is not a UUID");
    return *id;
}

const Json& toArray(const Json& value, std::string_view key)
{
    if (!value.is_array())
        wrongType(value, key, "an array");
    return value;
}

const Json& toObject(const Json& value, std::string_view key)
{
    if (!value.is_object())
        wrongType(value, key, "an object");
    return value;
}

const Json* optional(const Json& object, std::string_view key)
{
    toObject(object);
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& required(const Json& object, std::string_view key)
{
    toObject(object);
    const auto it = object.find(key);
    if (it == object.end())
        fail(key, "the key is missing");
    if (it->is_null())
        fail(key, "the value is null");
    return *it;
}

bool requireBool(const Json& object, std::string_view key)
{
    return toBool(required(object, key), key);
}

double requireDouble(const Json& object, std::string_view key)
{
    return toDouble(required(object, key), key);
}

qint64 requireInt64(const Json& object, std::string_view key, IntegralFloats floats)
{
    return toInt64(required(object, key), floats, key);
}

QString requireString(const Json& object, std::string_view key)
{
    return toString(required(object, key), key);
}

QUuid requireUuid(const Json& object, std::string_view key)
{
    return toUuid(required(object, key), key);
}

const Json& requireArray(const Json& object, std::string_view key)
{
    return toArray(required(object, key), key);
}

const Json& requireObject(const Json& object, std::string_view key)
{
    return toObject(required(object, key), key);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key)
{
    const Json* v = optional(object, key);
    return v ? std::optional(toBool(*v, key)) : std::nullopt;
}

std::optional<qint64> optionalInt64(const Json& object, std::string_view key, IntegralFloats floats)
{
    const Json* v = optional(object, key);
    return v ? std::optional(toInt64(*v, floats, key)) : std::nullopt;
}

std::optional<QUuid> optionalUuid(const Json& object, std::string_view key)
{
    const Json* v = optional(object, key);
    return v ? std::optional(toUuid(*v, key)) : std::nullopt;
}

const Json* optionalArray(const Json& object, std::string_view key)
{
    const Json* v = optional(object, key);
    return v ? &toArray(*v, key) : nullptr;
}

} // namespace json
} // namespace lunessa
