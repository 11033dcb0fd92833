#pragma once

#include "model/TimeVariant.h"
#include "model/WallpaperType.h"
#include "platform/formats/StrictJson.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lunessa {

// One saved wallpaper: one record of the presets file. Fields are in the order
// of the JSON keys.
//
// Fields imageFilename to isFlipped describe the image of a static preset; a
// time-based or light/dark preset keeps its images in timeVariants.
// As the engine writes them:
//   static:     isDynamic false, isAppearanceBased false, no variants, no rotation;
//   time-based: isDynamic true, isAppearanceBased false, variants sorted by time;
//   light/dark: isDynamic true, isAppearanceBased true, two variants, no rotation.
struct SavedPreset {
    QUuid id;
    QString name;
    QString imageFilename;   // file name inside the library folder
    double offsetX = 0;      // preview points, right of the canvas centre
    double offsetY = 0;      // preview points, below the canvas centre
    double scale = 1;        // canvas points per image pixel
    double previewScale = 1; // preview points per canvas point when placed
    bool isFlipped = false;
    bool isDynamic = false;
    QList<TimeVariant> timeVariants;
    bool isAppearanceBased = false;
    // Length of one turn in minutes when the images take turns; none when each
    // image shows from its own time of day.
    std::optional<int> rotationMinutes;

    // Field by field; numbers compare as doubles (0 equals -0, NaN equals nothing).
    bool operator==(const SavedPreset&) const = default;

    // The kind of wallpaper: light/dark when isAppearanceBased, otherwise
    // dynamic when isDynamic, otherwise static.
    WallpaperType wallpaperType() const;

    // What a record without "isAppearanceBased" is taken to be: a dynamic record
    // of exactly two images, one at 12:00 (the first or the second) and one at 00:00.
    static bool derivedIsAppearanceBased(bool isDynamic, const QList<TimeVariant>& variants);

    // Reads one record. "name", "imageFilename", the four placement numbers and
    // "isFlipped" are required; a missing or null "id" gives a new random id,
    // "isDynamic" defaults to false, "timeVariants" to none, "rotationMinutes" to
    // none and "isAppearanceBased" to the derived rule. Unknown keys are ignored.
    // A "rotationMinutes" beyond a whole day (or below 0) is clamped to 0...1440.
    // Throws JsonDecodeError.
    static SavedPreset fromJson(const Json& object);

    // The keys in field order; "rotationMinutes" only when set.
    // Throws JsonEncodeError for a non-finite number.
    Json toJson() const;
};

size_t qHash(const SavedPreset& preset, size_t seed = 0) noexcept;

} // namespace lunessa
