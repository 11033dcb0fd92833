#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace lunessa {

// The rules of a dynamic wallpaper whose images take turns of a fixed length,
// in their time order, starting again at midnight.

inline constexpr int kMinutesPerDay = 1440;

// The turn lengths in minutes, ascending.
inline constexpr std::array<int, 9> kRotationLengths{15, 30, 60, 120, 180, 240, 360, 480, 720};

// One turn: the minute of the day it starts at and the position of the image it shows.
struct RotationSlot {
    int minuteOfDay = 0;
    int imageIndex = 0;
    bool operator==(const RotationSlot&) const = default;
};

// The time of day at which an image's turn starts.
struct RotationStartTime {
    int hour = 0;
    int minute = 0;
    bool operator==(const RotationStartTime&) const = default;
};

// The lengths m with imageCount × m ≤ 1440, ascending; none for 0 or fewer images.
QList<int> rotationOptions(int imageCount);

// The wanted length when it is allowed, else the largest allowed length not
// above it, else (wanted below every allowed length) the largest allowed length;
// none when the number of images allows no length.
std::optional<int> snappedRotation(int minutes, int imageCount);

// (k × minutes, k mod imageCount) for k = 0, 1, ... while k × minutes < 1440;
// empty when either argument is 0 or less.
QList<RotationSlot> rotationSlots(int imageCount, int minutes);

// For k = 0 ... count − 1 the time (k × minutes) mod 1440 as hour and minute;
// empty for a count of 0 or less.
QList<RotationStartTime> rotationStartTimes(int count, int minutes);

// "Every 15 minutes", "Every hour", "Every 2 hours" (whole hours), localized.
QString rotationLabel(int minutes);

// "30 minutes", "2 hours" (whole hours), localized.
QString rotationDurationText(int minutes);

} // namespace lunessa
