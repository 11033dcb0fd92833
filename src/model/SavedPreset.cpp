/*
 * Converts one preset record to and from JSON, tells its wallpaper kind and hashes it. The list of
 * variants passes through TimeVariant's own fromJson, toJson and qHash. toJson always writes
 * "isAppearanceBased", so the derived rule matters only when reading records that lack the key.
 */
#include "model/SavedPreset.h"

#include "platform/formats/Uuid.h"

#include <algorithm>

namespace lunessa {

namespace {

bool isAt(const TimeVariant& v, int hour, int minute)
{
    return v.hour == hour && v.minute == minute;
}

} // namespace

WallpaperType SavedPreset::wallpaperType() const
{
    // Tested first because light/dark records also have isDynamic set; in the other order they
    // would count as dynamic.
    if (isAppearanceBased)
        return WallpaperType::appearance;
    if (isDynamic)
        return WallpaperType::dynamic;
    return WallpaperType::standard;
}

bool SavedPreset::derivedIsAppearanceBased(bool isDynamic, const QList<TimeVariant>& variants)
{
    // The size check must come first, since the lines below index variants[0] and variants[1].
    if (!isDynamic || variants.size() != 2)
        return false;
    const bool hasNoon = isAt(variants[0], 12, 0) || isAt(variants[1], 12, 0);
    const bool hasMidnight = std::any_of(variants.cbegin(), variants.cend(), [](const TimeVariant& v) {
        return isAt(v, 0, 0);
    });
    // Each variant has one time, so both flags can only hold when the two differ: two images at
    // 12:00 fail, as does a pair at 12:30 and 00:00.
    return hasNoon && hasMidnight;
}

SavedPreset SavedPreset::fromJson(const Json& object)
{
    json::toObject(object);
    SavedPreset p;
    // Reading the same record without an id twice gives two presets that do not compare equal.
    p.id = json::optionalUuid(object, "id").value_or(newUuid());
    p.name = json::requireString(object, "name");
    p.imageFilename = json::requireString(object, "imageFilename");
    p.offsetX = json::requireDouble(object, "offsetX");
    p.offsetY = json::requireDouble(object, "offsetY");
    p.scale = json::requireDouble(object, "scale");
    p.previewScale = json::requireDouble(object, "previewScale");
    p.isFlipped = json::requireBool(object, "isFlipped");
    p.isDynamic = json::optionalBool(object, "isDynamic").value_or(false);
    if (const Json* variants = json::optionalArray(object, "timeVariants"))
        p.timeVariants = json::decodeArray<QList<TimeVariant>>(*variants, "timeVariants", &TimeVariant::fromJson);
    // Clamped while still 64 bits wide, so the cast cannot change the value: 5000 becomes 1440. A
    // result of 0 still counts as set, and rotationSlots returns no turns for it.
    if (const auto minutes = json::optionalInt64(object, "rotationMinutes", IntegralFloats::accepted))
        p.rotationMinutes = static_cast<int>(std::clamp<qint64>(*minutes, 0, 1440));
    // Must stay after isDynamic and timeVariants are read, because the fallback is worked out from
    // both.
    p.isAppearanceBased = json::optionalBool(object, "isAppearanceBased")
                              .value_or(derivedIsAppearanceBased(p.isDynamic, p.timeVariants));
    return p;
}

Json SavedPreset::toJson() const
{
    Json o = Json::object();
    o["id"] = json::uuid(id);
    o["name"] = json::string(name);
    o["imageFilename"] = json::string(imageFilename);
    o["offsetX"] = json::number(offsetX, "offsetX");
    o["offsetY"] = json::number(offsetY, "offsetY");
    o["scale"] = json::number(scale, "scale");
    o["previewScale"] = json::number(previewScale, "previewScale");
    o["isFlipped"] = isFlipped;
    o["isDynamic"] = isDynamic;
    Json variants = Json::array();
    for (const TimeVariant& v : timeVariants)
        variants.push_back(v.toJson());
    o["timeVariants"] = std::move(variants);
    o["isAppearanceBased"] = isAppearanceBased;
    if (rotationMinutes)
        o["rotationMinutes"] = *rotationMinutes;
    return o;
}

size_t qHash(const SavedPreset& p, size_t seed) noexcept
{
    seed = qHashMulti(seed, p.id, p.name, p.imageFilename, p.offsetX, p.offsetY, p.scale, p.previewScale,
                      p.isFlipped, p.isDynamic);
    seed = qHashRange(p.timeVariants.cbegin(), p.timeVariants.cend(), seed);
    // has_value() is hashed too, so that no rotation and a rotation of 0, which compare unequal,
    // feed different input to the hash.
    return qHashMulti(seed, p.isAppearanceBased, p.rotationMinutes.has_value(), p.rotationMinutes.value_or(0));
}

} // namespace lunessa
