#include "platform/formats/SafePropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace lunessa {

void PlistNodeDeleter::operator()(void* node) const
{
    plist_free(static_cast<plist_t>(node));
}

namespace SafePropertyList {

namespace {

QString tooManyValues()
{
    return QStringLiteral("would make more than %1 values").arg(maxValues);
}

QString tooManyBytes()
{
    return QStringLiteral("would take more than %1 MB to read").arg(maxBytes / (quint64(1024) * 1024));
}

QString tooDeep()
{
    return QStringLiteral("nests collections more than %1 deep").arg(maxDepth);
}

// What one value costs to read, besides its text or bytes: libplist's node and
// its data, and the typed value a reader makes of it (each about 100 bytes,
// a dictionary's entries somewhat more).
constexpr quint64 valueCost = 256;
// Each byte of text or data is held by libplist and again by the reader, whose
// text may be UTF-16: three bytes for each byte of UTF-8.
constexpr quint64 payloadCost = 3;

// A sum of costs that stops just above the bound, so that it never wraps.
quint64 capped(quint64 a, quint64 b, quint64 bound)
{
    return std::min(a + std::min(b, bound + 1), bound + 1);
}

// What reading a list costs; each part kept at most one above its bound.
struct Cost {
    quint64 values = 0;
    quint64 bytes = 0;

    void add(const Cost& other)
    {
        values = capped(values, other.values, maxValues);
        bytes = capped(bytes, other.bytes, maxBytes);
    }
    std::optional<QString> refusal() const
    {
        if (values > maxValues)
            return tooManyValues();
        if (bytes > maxBytes)
            return tooManyBytes();
        return std::nullopt;
    }
};

// ---- XML: nesting depth of <array> and <dict> and the cost, read the way libplist reads tags ----

bool startsAt(const QByteArray& s, qsizetype at, const char* text)
{
    const qsizetype n = qsizetype(std::strlen(text));
    return at + n <= s.size() && std::memcmp(s.constData() + at, text, size_t(n)) == 0;
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == ':' || c == '.';
}

std::optional<QString> xmlRefusal(const QByteArray& s)
{
    // XML has no NUL character; libplist would read a string up to one and
    // keep its declared length.
    if (s.contains('\0'))
        return QStringLiteral("holds a NUL byte");
    int depth = 0;
    Cost cost;
    // Every byte outside a tag may be text of a value: a bound on what the
    // text of the values costs, whitespace between the tags included.
    quint64 text = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i] != '<') {
            ++text;
            ++i;
            continue;
        }
        if (startsAt(s, i, "<!--")) {
            const qsizetype end = s.indexOf("-->", i + 4);
            if (end < 0)
                return std::nullopt; // unterminated: libplist refuses it
            i = end + 3;
            continue;
        }
        if (startsAt(s, i, "<![CDATA[")) {
            const qsizetype end = s.indexOf("]]>", i + 9);
            if (end < 0)
                return std::nullopt;
            text += quint64(end - (i + 9));
            i = end + 3;
            continue;
        }
        const bool closing = i + 1 < n && s[i + 1] == '/';
        qsizetype nameStart = i + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameChar(s[nameEnd]))
            ++nameEnd;
        const QByteArray name = s.mid(nameStart, nameEnd - nameStart);
        qsizetype tagEnd = s.indexOf('>', nameEnd);
        if (tagEnd < 0)
            return std::nullopt;
        // Each opening tag of an element may become a value.
        if (!closing && !name.isEmpty()) {
            cost.add({1, valueCost});
            if (auto why = cost.refusal())
                return why;
        }
        const bool container = name == "array" || name == "dict";
        if (container) {
            if (closing) {
                if (depth > 0)
                    --depth;
            } else if (s[tagEnd - 1] != '/') {
                // Every opening tag counts, so a stray closing tag can only
                // lower the count after the depth was already checked.
                if (++depth > maxDepth)
                    return tooDeep();
            }
        }
        i = tagEnd + 1;
    }
    cost.add({0, text * payloadCost});
    return cost.refusal();
}

// ---- binary: the object graph ----

class BinaryCheck {
public:
    explicit BinaryCheck(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.constData()))
        , m_size(uint64_t(bytes.size()))
    {
    }

    std::optional<QString> run()
    {
        constexpr uint64_t headerSize = 8, trailerSize = 32;
        if (m_size < headerSize + trailerSize)
            return QStringLiteral("is too short for a binary property list");
        const uint8_t* trailer = m_data + m_size - trailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const uint64_t count = readBig(trailer + 8, 8);
        const uint64_t top = readBig(trailer + 16, 8);
        m_tableOffset = readBig(trailer + 24, 8);
        const uint64_t bodyEnd = m_size - trailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return bad();
        if (count == 0 || top >= count || m_tableOffset < headerSize || m_tableOffset > bodyEnd
            || count > (bodyEnd - m_tableOffset) / m_offsetSize)
            return bad();
        m_count = count;

        // A walk from the top object with an explicit stack. An object is
        // inspected when it is first reached; a finished one keeps what it
        // costs to read (itself and, for a collection, its children once per
        // reference) and its height (itself and its deepest child), so that
        // reaching it again adds its cost without walking it again and still
        // counts its depth below a longer path.
        //
        // The references of a collection are read one at a time as the walk
        // comes to them, and what the walk has met so far is summed as it
        // goes: the objects on the path and everything finished below them,
        // once per reference. That sum only grows and ends as the cost of the
        // top object, the whole list, so a list past a bound is refused at the
        // first reference that takes it there, before any work for the
        // references after it. The same bound holds the number of objects the
        // walk keeps anything for, whatever number the file declares.
        Cost walked;
        struct Frame {
            uint64_t object;
            References refs;
            Cost cost;
            int height = 1;
        };
        std::vector<Frame> path;
        auto enter = [&](uint64_t object) -> std::optional<QString> {
            Seen& seen = m_seen[object];
            if (seen.state == Seen::finished) {
                if (int(path.size()) + seen.height > maxDepth)
                    return tooDeep();
                walked.add(seen.cost);
                Frame& parent = path.back();
                parent.cost.add(seen.cost);
                parent.height = std::max(parent.height, seen.height + 1);
                return walked.refusal();
            }
            if (seen.state == Seen::onPath)
                return QStringLiteral("refers to itself");
            if (int(path.size()) >= maxDepth)
                return tooDeep();
            Frame frame{object, {}, {}, 1};
            if (auto why = inspect(object, frame.refs, frame.cost))
                return why;
            walked.add(frame.cost);
            if (auto why = walked.refusal())
                return why;
            seen.state = Seen::onPath;
            path.push_back(frame);
            return std::nullopt;
        };
        if (auto why = enter(top))
            return why;
        while (!path.empty()) {
            Frame& frame = path.back();
            References& refs = frame.refs;
            if (refs.next == refs.count) {
                Seen& seen = m_seen[frame.object];
                seen.state = Seen::finished;
                seen.cost = frame.cost;
                seen.height = uint8_t(frame.height);
                path.pop_back();
                if (!path.empty()) {
                    path.back().cost.add(seen.cost);
                    path.back().height = std::max(path.back().height, seen.height + 1);
                }
                continue;
            }
            const uint64_t ref = readBig(m_data + refs.at + refs.next * m_refSize, m_refSize);
            const bool key = refs.next < refs.keys;
            ++refs.next;
            if (ref >= m_count)
                return bad();
            if (key) {
                if (auto why = checkKey(ref))
                    return why;
            }
            if (auto why = enter(ref))
                return why;
        }
        return std::nullopt;
    }

private:
    // Where the references of a collection lie, and how many of them come
    // first as a dictionary's keys.
    struct References {
        uint64_t at = 0;
        uint64_t count = 0;
        uint64_t keys = 0;
        uint64_t next = 0;
    };

    // What the walk keeps of an object it has reached.
    struct Seen {
        enum State : uint8_t { unseen, onPath, finished };
        State state = unseen;
        uint8_t height = 0;
        bool keyChecked = false;
        Cost cost;
    };

    static QString bad() { return QStringLiteral("is not a well-formed binary property list"); }

    static uint64_t readBig(const uint8_t* p, unsigned size)
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < size; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    std::optional<uint64_t> objectOffset(uint64_t object) const
    {
        const uint64_t at = m_tableOffset + object * m_offsetSize;
        const uint64_t offset = readBig(m_data + at, m_offsetSize);
        if (offset < 8 || offset >= m_tableOffset)
            return std::nullopt;
        return offset;
    }

    // The element count of a collection, string or data object at `at`
    // (marker byte included); `at` moves past the count.
    std::optional<uint64_t> length(uint64_t& at) const
    {
        const uint8_t low = m_data[at] & 0x0F;
        ++at;
        if (low != 0x0F)
            return low;
        if (at >= m_tableOffset || (m_data[at] & 0xF0) != 0x10)
            return std::nullopt;
        const unsigned size = 1u << (m_data[at] & 0x0F);
        ++at;
        if (size > 8 || at + size > m_tableOffset)
            return std::nullopt;
        const uint64_t value = readBig(m_data + at, size);
        at += size;
        return value;
    }

    // Where the references of a collection lie, into `refs`, and what the
    // object itself costs to read, into `cost`.
    std::optional<QString> inspect(uint64_t object, References& refs, Cost& cost) const
    {
        const auto offset = objectOffset(object);
        if (!offset)
            return bad();
        uint64_t at = *offset;
        const uint8_t kind = m_data[at] >> 4;
        cost = {1, valueCost};
        if (kind == 0x4 || kind == 0x5 || kind == 0x6) {
            // Data, ASCII or UTF-16 text: libplist copies it for every
            // reference, UTF-16 as UTF-8 of up to three bytes a unit.
            const auto count = length(at);
            const uint64_t unit = kind == 0x6 ? 2 : 1;
            if (!count || *count > (m_tableOffset - at) / unit)
                return bad();
            cost.add({0, *count * (kind == 0x6 ? 3 : 1) * payloadCost});
            return std::nullopt;
        }
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return std::nullopt;
        const auto count = length(at);
        if (!count)
            return bad();
        const uint64_t total = kind == 0xD ? *count * 2 : *count;
        if (*count > m_tableOffset || total > (m_tableOffset - at) / m_refSize)
            return bad();
        refs = {at, total, kind == 0xD ? *count : 0, 0};
        return std::nullopt;
    }

    // Whether a dictionary key is a string libplist can hold; each key object
    // is read once however many entries share it.
    std::optional<QString> checkKey(uint64_t object)
    {
        Seen& seen = m_seen[object];
        if (seen.keyChecked)
            return std::nullopt;
        const auto offset = objectOffset(object);
        if (!offset)
            return bad();
        uint64_t at = *offset;
        const uint8_t kind = m_data[at] >> 4;
        if (kind != 0x5 && kind != 0x6)
            return QStringLiteral("has a dictionary key that is not a string");
        const auto count = length(at);
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        if (!count || *count > (m_tableOffset - at) / unit)
            return bad();
        for (uint64_t i = 0; i < *count; ++i) {
            const uint8_t* p = m_data + at + i * unit;
            if (p[0] == 0 && (unit == 1 || p[1] == 0))
                return QStringLiteral("has a dictionary key with a NUL character");
        }
        seen.keyChecked = true;
        return std::nullopt;
    }

    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_tableOffset = 0;
    uint64_t m_count = 0;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    // Only the objects the walk has reached: never more than the bound on
    // values, however many objects the offset table declares.
    std::unordered_map<uint64_t, Seen> m_seen;
};

bool looksBinary(const QByteArray& bytes)
{
    return bytes.startsWith("bplist");
}

} // namespace

std::optional<QString> refusal(const QByteArray& bytes)
{
    if (bytes.size() > qsizetype(UINT32_MAX))
        return QStringLiteral("is too large");
    if (looksBinary(bytes))
        return BinaryCheck(bytes).run();
    return xmlRefusal(bytes);
}

PlistNode parse(const QByteArray& bytes, QString* why)
{
    if (auto reason = refusal(bytes)) {
        if (why)
            *why = *reason;
        return PlistNode();
    }
    plist_t root = nullptr;
    if (looksBinary(bytes))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root && why)
        *why = QStringLiteral("is not a property list");
    return PlistNode(root);
}

std::vector<void*> arrayItems(void* array)
{
    std::vector<void*> items;
    if (!array || plist_get_node_type(static_cast<plist_t>(array)) != PLIST_ARRAY)
        return items;
    items.reserve(plist_array_get_size(static_cast<plist_t>(array)));
    plist_array_iter iter = nullptr;
    plist_array_new_iter(static_cast<plist_t>(array), &iter);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(static_cast<plist_t>(array), iter, &item);
        if (!item)
            break;
        items.push_back(item);
    }
    free(iter);
    return items;
}

} // namespace SafePropertyList

} // namespace lunessa
