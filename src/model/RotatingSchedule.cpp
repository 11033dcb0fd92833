/*
 * Works out how images share a day in turns of a fixed length. rotationOptions lists the lengths
 * that give each image a turn before midnight, and snappedRotation picks from that list.
 * rotationSlots and rotationStartTimes lay the turns out over the day, and the last two functions
 * word a length for display.
 */
#include "model/RotatingSchedule.h"

#include "platform/system/Translations.h"

namespace lunessa {

QList<int> rotationOptions(int imageCount)
{
    QList<int> out;
    if (imageCount <= 0)
        return out;
    for (const int m : kRotationLengths) {
        // imageCount × m ≤ 1440, without forming the product.
        if (imageCount <= kMinutesPerDay / m)
            out.append(m);
    }
    return out;
}

std::optional<int> snappedRotation(int minutes, int imageCount)
{
    const QList<int> allowed = rotationOptions(imageCount);
    if (allowed.isEmpty())
        return std::nullopt;
    if (allowed.contains(minutes))
        return minutes;
    // The list ascends, so the search runs from the back: with 8 images it ends at 180, and 100
    // becomes 60, while 10 matches nothing and falls through to 180.
    for (auto it = allowed.crbegin(); it != allowed.crend(); ++it) {
        if (*it <= minutes)
            return *it;
    }
    return allowed.last();
}

QList<RotationSlot> rotationSlots(int imageCount, int minutes)
{
    QList<RotationSlot> out;
    if (imageCount <= 0 || minutes <= 0)
        return out;
    int k = 0;
    // A length outside rotationOptions can leave images out: 5 images at 360 minutes get 4 slots.
    for (qint64 start = 0; start < kMinutesPerDay; start += minutes, ++k)
        out.append({static_cast<int>(start), k % imageCount});
    return out;
}

QList<RotationStartTime> rotationStartTimes(int count, int minutes)
{
    QList<RotationStartTime> out;
    if (count <= 0)
        return out;
    out.reserve(count);
    // Reduced before multiplying, and never negative, so every time is a valid one.
    const qint64 step = ((qint64(minutes) % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    for (int k = 0; k < count; ++k) {
        // With step 480, k = 3 wraps to 00:00.
        const int t = static_cast<int>((qint64(k % kMinutesPerDay) * step) % kMinutesPerDay);
        out.append({t / 60, t % 60});
    }
    return out;
}

QString rotationLabel(int minutes)
{
    if (minutes < 60)
        return tr("Every %n minutes", minutes);
    if (minutes < 120)
        return tr("Every hour");
    return tr("Every %n hours", minutes / 60);
}

QString rotationDurationText(int minutes)
{
    if (minutes < 60)
        return tr("%n minutes", minutes);
    return tr("%n hours", minutes / 60);
}

} // namespace lunessa
