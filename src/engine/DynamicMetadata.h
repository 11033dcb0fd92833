#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// The dynamic-desktop metadata that a light/dark or time-of-day HEIC file
// carries: records encoded as a binary property list whose Base64 text becomes
// an XMP property of the file's first image.
namespace lunessa {

// From `time` (fraction of the day: 0 midnight, 0.5 noon) on, the image at
// `imageIndex` is shown. Keys "t" and "i".
struct TimeBasedItem {
    double time = 0;
    std::int64_t imageIndex = 0;
    bool operator==(const TimeBasedItem&) const = default;
};

// Which image belongs to the dark and which to the light appearance. Keys "d"
// and "l".
struct AppearanceInfo {
    std::int64_t darkIndex = 0;
    std::int64_t lightIndex = 0;
    bool operator==(const AppearanceInfo&) const = default;
};

// One entry of a schedule by the sun's position. Keys "a", "z" and "i".
struct SolarItem {
    double altitude = 0;
    double azimuth = 0;
    std::int64_t imageIndex = 0;
    bool operator==(const SolarItem&) const = default;
};

// Root of a time-of-day file. Absent fields leave their key out. Keys "si",
// "ti" and "ap".
struct DynamicMetadata {
    std::optional<std::vector<SolarItem>> solarItems;
    std::optional<std::vector<TimeBasedItem>> timeItems;
    std::optional<AppearanceInfo> appearance;
    bool operator==(const DynamicMetadata&) const = default;
};

// The property-list encoder or decoder failed.
class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binary property lists ("bplist00") of the records. Encoding throws
// PropertyListError when the library cannot produce the bytes.
QByteArray encodeBinaryPropertyList(const DynamicMetadata& metadata);
QByteArray encodeBinaryPropertyList(const AppearanceInfo& appearance);

// Decoding accepts binary and XML property lists and ignores keys it does not
// know; a missing or mistyped required field gives none.
std::optional<DynamicMetadata> decodeDynamicMetadata(const QByteArray& propertyList);
std::optional<AppearanceInfo> decodeAppearanceInfo(const QByteArray& propertyList);

} // namespace lunessa
