#pragma once

#include "platform/formats/StrictJson.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace lunessa {

// One image of a time-based or light/dark preset, with its own time of day and
// its own placement over the spread canvas. Fields are in the order of the
// JSON keys.
struct TimeVariant {
    QUuid id;
    QString imageFilename;   // file name inside the library folder
    int hour = 0;            // 0 to 23
    int minute = 0;          // 0 to 59
    QString name;            // the user's label for this image; empty when none
    double offsetX = 0;      // preview points, right of the canvas centre
    double offsetY = 0;      // preview points, below the canvas centre
    double scale = 1;        // canvas points per image pixel
    double previewScale = 1; // preview points per canvas point when placed
    bool isFlipped = false;  // mirrored left to right

    // Field by field; numbers compare as doubles (0 equals -0, NaN equals nothing).
    bool operator==(const TimeVariant&) const = default;

    // All ten keys are required. "hour" and "minute" must be whole numbers; a
    // value outside 0...23 or 0...59 (a file from elsewhere) is clamped into
    // range, so later time arithmetic never sees an impossible time.
    // Throws JsonDecodeError.
    static TimeVariant fromJson(const Json& object);

    // The ten keys in field order. Throws JsonEncodeError for a non-finite number.
    Json toJson() const;
};

size_t qHash(const TimeVariant& variant, size_t seed = 0) noexcept;

} // namespace lunessa
