/*
 * Converts one image of a preset to and from JSON and hashes it. Reading forces the time of day
 * into range, while writing passes hour and minute on as they are. The hash covers the same fields
 * as operator==, so equal variants hash alike, and SavedPreset's hash builds on it.
 */
#include "model/TimeVariant.h"

#include <algorithm>

namespace lunessa {

namespace {

int clampedTimePart(const Json& object, std::string_view key, int maximum)
{
    const qint64 value = json::requireInt64(object, key, IntegralFloats::accepted);
    // Clamping comes before narrowing: an hour of 4294967297 gives 23, where a cast to int first
    // would give 1.
    return static_cast<int>(std::clamp<qint64>(value, 0, maximum));
}

} // namespace

TimeVariant TimeVariant::fromJson(const Json& object)
{
    json::toObject(object);
    TimeVariant v;
    v.id = json::requireUuid(object, "id");
    v.imageFilename = json::requireString(object, "imageFilename");
    // Hour and minute are clamped apart, with no carry: 24:00 becomes 23:00 and 7:75 becomes 7:59.
    v.hour = clampedTimePart(object, "hour", 23);
    v.minute = clampedTimePart(object, "minute", 59);
    v.name = json::requireString(object, "name");
    v.offsetX = json::requireDouble(object, "offsetX");
    v.offsetY = json::requireDouble(object, "offsetY");
    v.scale = json::requireDouble(object, "scale");
    v.previewScale = json::requireDouble(object, "previewScale");
    v.isFlipped = json::requireBool(object, "isFlipped");
    return v;
}

Json TimeVariant::toJson() const
{
    Json o = Json::object();
    o["id"] = json::uuid(id);
    o["imageFilename"] = json::string(imageFilename);
    o["hour"] = hour;
    o["minute"] = minute;
    o["name"] = json::string(name);
    o["offsetX"] = json::number(offsetX, "offsetX");
    o["offsetY"] = json::number(offsetY, "offsetY");
    o["scale"] = json::number(scale, "scale");
    o["previewScale"] = json::number(previewScale, "previewScale");
    o["isFlipped"] = isFlipped;
    return o;
}

size_t qHash(const TimeVariant& v, size_t seed) noexcept
{
    return qHashMulti(seed, v.id, v.imageFilename, v.hour, v.minute, v.name, v.offsetX, v.offsetY, v.scale,
                      v.previewScale, v.isFlipped);
}

} // namespace lunessa
