/*
 * Turns the metadata records into binary property lists with libplist and back. Encoding builds a
 * tree of nodes under one owning root and serialises it; decoding parses the bytes through
 * SafePropertyList and reads the nodes by key, checking their types. Decoding is all or nothing:
 * one bad element or field makes the whole result none, whereas an absent top-level key just
 * leaves its field empty.
 */
#include "engine/DynamicMetadata.h"

#include "platform/formats/SafePropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace lunessa {

namespace {

// plist_free() releases a node with everything below it, so only a root belongs in a PlistPtr; a
// child held this way would be freed twice.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Integers are written as signed 64-bit values, as the binary format stores
// them: libplist keeps every integer as a uint64 and writes its bits.
plist_t newInteger(std::int64_t value)
{
    // -1 is stored as the bits 0xFFFFFFFFFFFFFFFF, and readInteger() casts them back to -1.
    return plist_new_uint(static_cast<std::uint64_t>(value));
}

// The returned node has no owner yet: the caller attaches it to a parent, which then owns it, or
// wraps it in a PlistPtr.
plist_t appearanceDict(const AppearanceInfo& a)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "d", newInteger(a.darkIndex));
    plist_dict_set_item(dict, "l", newInteger(a.lightIndex));
    return dict;
}

QByteArray toBinary(plist_t root)
{
    // Both outputs start empty, so a failed encoding shows as a null pointer or a zero length.
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    if (!bytes || length == 0)
        throw PropertyListError("The property list could not be encoded.");
    // The bytes are copied because the buffer belongs to libplist and is released by its own
    // function below.
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return out;
}

PlistPtr parse(const QByteArray& data)
{
    return PlistPtr(SafePropertyList::parse(data).release());
}

std::optional<std::int64_t> readInteger(plist_t dict, const char* key)
{
    plist_t node = plist_dict_get_item(dict, key);
    // A real is refused here even when it is whole, so an index stored as 1.0 gives none.
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

std::optional<double> readReal(plist_t dict, const char* key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    // A whole number may be stored as an integer, such as a time of 0. The signed cast matters for
    // negative angles: without it -5 would read as about 1.8e19.
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return double(static_cast<std::int64_t>(value));
    }
    return std::nullopt;
}

std::optional<AppearanceInfo> readAppearance(plist_t dict)
{
    // The null check lets decodeAppearanceInfo() pass a root on unchecked.
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::nullopt;
    const auto d = readInteger(dict, "d");
    const auto l = readInteger(dict, "l");
    if (!d || !l)
        return std::nullopt;
    return AppearanceInfo{*d, *l};
}

// An array of dictionaries, each read by `item`; none when any element fails.
template <typename T, typename Read>
std::optional<std::vector<T>> readArray(plist_t array, Read item)
{
    if (plist_get_node_type(array) != PLIST_ARRAY)
        return std::nullopt;
    // An empty array gives an empty vector, not none, so it stays distinct from a failure.
    std::vector<T> out;
    for (void* node : SafePropertyList::arrayItems(array)) {
        const auto element = static_cast<plist_t>(node);
        if (plist_get_node_type(element) != PLIST_DICT)
            return std::nullopt;
        const std::optional<T> value = item(element);
        if (!value)
            return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

} // namespace

QByteArray encodeBinaryPropertyList(const DynamicMetadata& metadata)
{
    PlistPtr root(plist_new_dict());
    // A vector that is set but empty still writes its key with an empty array, and decoding gives
    // the empty vector back.
    if (metadata.solarItems) {
        plist_t array = plist_new_array();
        for (const SolarItem& s : *metadata.solarItems) {
            plist_t item = plist_new_dict();
            plist_dict_set_item(item, "a", plist_new_real(s.altitude));
            plist_dict_set_item(item, "z", plist_new_real(s.azimuth));
            plist_dict_set_item(item, "i", newInteger(s.imageIndex));
            // The array takes ownership of the item, as the dictionary does of its values, so
            // nothing but the root is freed here.
            plist_array_append_item(array, item);
        }
        plist_dict_set_item(root.get(), "si", array);
    }
    if (metadata.timeItems) {
        plist_t array = plist_new_array();
        for (const TimeBasedItem& t : *metadata.timeItems) {
            plist_t item = plist_new_dict();
            plist_dict_set_item(item, "t", plist_new_real(t.time));
            plist_dict_set_item(item, "i", newInteger(t.imageIndex));
            plist_array_append_item(array, item);
        }
        plist_dict_set_item(root.get(), "ti", array);
    }
    if (metadata.appearance)
        plist_dict_set_item(root.get(), "ap", appearanceDict(*metadata.appearance));
    return toBinary(root.get());
}

QByteArray encodeBinaryPropertyList(const AppearanceInfo& appearance)
{
    PlistPtr root(appearanceDict(appearance));
    return toBinary(root.get());
}

std::optional<DynamicMetadata> decodeDynamicMetadata(const QByteArray& propertyList)
{
    const PlistPtr root = parse(propertyList);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    DynamicMetadata out;
    if (plist_t si = plist_dict_get_item(root.get(), "si")) {
        out.solarItems = readArray<SolarItem>(si, [](plist_t d) -> std::optional<SolarItem> {
            const auto a = readReal(d, "a");
            const auto z = readReal(d, "z");
            const auto i = readInteger(d, "i");
            if (!a || !z || !i)
                return std::nullopt;
            return SolarItem{*a, *z, *i};
        });
        // Returning at once is needed because an empty field would otherwise look the same as an
        // absent "si" key.
        if (!out.solarItems)
            return std::nullopt;
    }
    if (plist_t ti = plist_dict_get_item(root.get(), "ti")) {
        out.timeItems = readArray<TimeBasedItem>(ti, [](plist_t d) -> std::optional<TimeBasedItem> {
            const auto t = readReal(d, "t");
            const auto i = readInteger(d, "i");
            if (!t || !i)
                return std::nullopt;
            return TimeBasedItem{*t, *i};
        });
        if (!out.timeItems)
            return std::nullopt;
    }
    if (plist_t ap = plist_dict_get_item(root.get(), "ap")) {
        out.appearance = readAppearance(ap);
        if (!out.appearance)
            return std::nullopt;
    }
    return out;
}

std::optional<AppearanceInfo> decodeAppearanceInfo(const QByteArray& propertyList)
{
    const PlistPtr root = parse(propertyList);
    // The record holds plain integers copied from the nodes, so the tree can be freed on return.
    return readAppearance(root.get());
}

} // namespace lunessa
