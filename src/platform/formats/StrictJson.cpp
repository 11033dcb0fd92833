#include "platform/formats/StrictJson.h"

#include "platform/formats/Uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>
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

// The members of an object as written, repeated keys included.
using Members = std::vector<std::pair<std::string, Json>>;

// Up to this many members, comparing each key with those before it is as quick
// as sorting.
constexpr std::size_t searchedMembers = 16;

// Merges the members of a repeated key into the first of them, which takes the
// value of the last, as the library's parser does; the others are left
// discarded. Larger objects find their repeated keys by sorting, in n log n
// comparisons whatever the keys are (a hash of them could be made to collide).
void mergeRepeatedKeys(Members& members)
{
    const std::size_t n = members.size();
    const auto drop = [&](std::size_t keeper, std::size_t repeat) {
        members[keeper].second = std::move(members[repeat].second);
        members[repeat].second = Json(Json::value_t::discarded);
    };
    if (n <= searchedMembers) {
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (!members[j].second.is_discarded() && members[j].first == members[i].first) {
                    drop(j, i);
                    break;
                }
            }
        }
        return;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    for (std::size_t run = 0, end = 1; run < n; run = end++) {
        while (end < n && members[order[end]].first == members[order[run]].first)
            drop(order[run], order[end++]);
    }
}

// What the allocator is taken to add to each allocation (its header, and the
// rounding up of the size).
constexpr std::size_t allocationOverhead = 16;
// libstdc++ keeps a string of up to 15 bytes inside the string object.
constexpr std::size_t shortString = 15;

constexpr std::size_t allocation(std::size_t bytes)
{
    return bytes + allocationOverhead;
}

std::size_t stringBytes(std::size_t length)
{
    return length > shortString ? allocation(length + 1) : 0;
}

// What a value built costs: its place in the container that holds it (an
// array's buffer doubles as it grows; an object's members are placed once,
// when it ends, and the buffer they were collected in is given back) and what
// it allocates of its own (a container, a string and its characters).
enum class Built { scalar, string, container };

std::size_t builtBytes(Built kind, std::size_t length, const std::string* key)
{
    using Member = std::pair<std::string, Json>;
    std::size_t bytes = key ? sizeof(Member) + stringBytes(key->size()) : 2 * sizeof(Json);
    if (kind == Built::string)
        bytes += allocation(sizeof(Json::string_t)) + stringBytes(length);
    else if (kind == Built::container)
        bytes += allocation(std::max(sizeof(Json::array_t), sizeof(Json::object_t)));
    return bytes;
}

// The document as the library's own parser builds it, without its search: it
// places each member by a search through the members before it (an ordered
// object finds a key by a linear search), n * n / 2 comparisons for n members.
// Here the members of an object are collected as written and put in place when
// the object ends. A repeated key keeps its first place and takes the last
// value, as with the library's parser. The values of keys the reader does not
// keep are read and counted but not built.
class DocumentBuilder {
public:
    DocumentBuilder(Json& root, const json::ParseBounds& bounds)
        : m_root(root)
        , m_bounds(bounds)
        , m_valuesLeft(bounds.maxValues)
        , m_bytesLeft(bounds.maxBuiltBytes)
    { }

    bool null() { return put(Json(nullptr), Built::scalar); }
    bool boolean(bool value) { return put(Json(value), Built::scalar); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value), Built::scalar); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value), Built::scalar); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value), Built::scalar); }
    bool string(Json::string_t& value)
    {
        const bool skipped = skipping();
        count();
        if (!skipped) {
            charge(Built::string, value.size());
            place(Json(std::move(value)));
        }
        return true;
    }
    bool binary(Json::binary_t& value) { return put(Json(std::move(value)), Built::scalar); }

    bool start_object(std::size_t)
    {
        const bool skipped = skipping();
        enter();
        if (skipped) {
            m_skipped.push_back(0);
            return true;
        }
        charge(Built::container, 0);
        m_open.push_back(place(Json::object()));
        m_objects.emplace_back();
        return true;
    }

    bool key(Json::string_t& key)
    {
        std::size_t& written = m_skipped.empty() ? m_objects.back().written : m_skipped.back();
        if (written >= json::maxObjectMembers)
            fail({}, "an object has more than " + std::to_string(json::maxObjectMembers) + " members");
        ++written;
        if (!m_skipped.empty())
            return true;
        const std::vector<std::string>& kept = m_bounds.keptKeys;
        if (!kept.empty() && std::find(kept.begin(), kept.end(), key) == kept.end()) {
            m_skipNext = true;
            return true;
        }
        OpenObject& object = m_objects.back();
        object.slot = object.members.size();
        // A key repeated in a small object takes its first place at once (as
        // mergeRepeatedKeys would), so that a record written with one key
        // over and over holds one member, not all of them until it ends.
        if (object.slot <= searchedMembers) {
            const auto first = std::find_if(object.members.begin(), object.members.end(),
                                            [&](const auto& member) { return member.first == key; });
            if (first != object.members.end()) {
                object.slot = std::size_t(first - object.members.begin());
                return true;
            }
        }
        object.members.emplace_back(std::move(key), Json());
        return true;
    }

    bool end_object()
    {
        if (!m_skipped.empty()) {
            m_skipped.pop_back();
            return true;
        }
        Members& members = m_objects.back().members;
        mergeRepeatedKeys(members);
        Json::object_t& object = m_open.back()->get_ref<Json::object_t&>();
        object.reserve(members.size());
        for (auto& [key, value] : members) {
            if (!value.is_discarded())
                object.emplace_back(std::move(key), std::move(value));
        }
        m_objects.pop_back();
        m_open.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        const bool skipped = skipping();
        enter();
        if (skipped) {
            m_skipped.push_back(0);
            return true;
        }
        charge(Built::container, 0);
        m_open.push_back(place(Json::array()));
        return true;
    }

    bool end_array()
    {
        if (!m_skipped.empty())
            m_skipped.pop_back();
        else
            m_open.pop_back();
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    // An object being read: its members as written, repeated keys included,
    // and how many it has had, those passed over included.
    struct OpenObject {
        Members members;
        std::size_t written = 0;
        // The member whose value is read next.
        std::size_t slot = 0;
    };

    bool skipping() const { return m_skipNext || !m_skipped.empty(); }

    // Refuses a container inside maxDepth others before anything is built for
    // it: a document of nothing but "[" would otherwise cost a node and an
    // allocation per byte.
    void enter()
    {
        if (m_open.size() + m_skipped.size() >= json::maxDepth)
            fail({}, "values are nested more than " + std::to_string(json::maxDepth) + " levels deep");
        count();
    }

    void count()
    {
        if (m_valuesLeft == 0)
            fail({}, "more than " + std::to_string(m_bounds.maxValues) + " values");
        --m_valuesLeft;
        m_skipNext = false;
    }

    // Counts a value about to be built against the memory bound.
    void charge(Built kind, std::size_t length)
    {
        const bool member = !m_open.empty() && m_open.back()->is_object();
        const OpenObject* object = member ? &m_objects.back() : nullptr;
        const std::size_t bytes = builtBytes(kind, length, object ? &object->members[object->slot].first : nullptr);
        if (bytes > m_bytesLeft)
            fail({}, "the values would take more than " + std::to_string(m_bounds.maxBuiltBytes) + " bytes");
        m_bytesLeft -= bytes;
    }

    // Puts a value where the innermost open container takes its next one and
    // returns where it went.
    Json* place(Json&& value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        if (m_open.back()->is_array()) {
            Json::array_t& items = m_open.back()->get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        OpenObject& object = m_objects.back();
        Json& slot = object.members[object.slot].second;
        slot = std::move(value);
        return &slot;
    }

    bool put(Json&& value, Built kind)
    {
        const bool skipped = skipping();
        count();
        if (skipped)
            return true;
        charge(kind, 0);
        place(std::move(value));
        return true;
    }

    Json& m_root;
    const json::ParseBounds& m_bounds;
    std::size_t m_valuesLeft;
    std::size_t m_bytesLeft;
    // The containers being built, outermost first. An array grows in place; an
    // object stays empty in the tree until it ends, its members collected in
    // m_objects (an ordered object's keys are const: growing it would copy
    // every value read so far). Only the innermost container grows, so these
    // pointers stay valid; moving a vector of members keeps its buffer.
    std::vector<Json*> m_open;
    static_assert(std::is_nothrow_move_constructible_v<OpenObject>);
    std::vector<OpenObject> m_objects;
    // The containers being passed over, innermost last, inside the innermost
    // built one: the members each has had (arrays count none).
    std::vector<std::size_t> m_skipped;
    // The next value is that of a key the reader does not keep.
    bool m_skipNext = false;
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
    return parse(utf8, std::numeric_limits<std::size_t>::max());
}

Json parse(const QByteArray& utf8, std::size_t maxValues)
{
    ParseBounds bounds;
    bounds.maxValues = maxValues;
    return parse(utf8, bounds);
}

Json parse(const QByteArray& utf8, const ParseBounds& bounds)
{
    Json root;
    DocumentBuilder builder(root, bounds);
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
