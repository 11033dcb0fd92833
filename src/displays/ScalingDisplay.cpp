/*
 * Derives display geometry from one display's mode list and picks the modes worth proposing. The
 * native figures come from the mode with the most pixels across and fall back to the current mode;
 * the diagonal builds on the native aspect, and the candidate list on the native pixel width.
 * Nothing is cached, so a call works from the fields as they stand.
 */
#include "displays/ScalingDisplay.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The result points into `modes` and lasts only while that list is unchanged; on equal widths the
// earlier mode stays.
const ScreenMode* widestPixelMode(const QList<ScreenMode>& modes)
{
    const ScreenMode* widest = nullptr;
    for (const ScreenMode& m : modes)
        if (!widest || m.pixelWidth > widest->pixelWidth)
            widest = &m;
    return widest;
}

} // namespace

double ScalingDisplay::nativeAspectRatio() const
{
    if (const ScreenMode* widest = widestPixelMode(modes); widest && widest->pixelHeight > 0)
        return double(widest->pixelWidth) / double(widest->pixelHeight);
    if (current.height > 0)
        return double(current.width) / double(current.height);
    return 0.0;
}

int ScalingDisplay::nativePixelWidth() const
{
    const ScreenMode* widest = widestPixelMode(modes);
    return widest ? widest->pixelWidth : current.pixelWidth;
}

double ScalingDisplay::diagonalInches() const
{
    const double a = nativeAspectRatio();
    if (!(a > 0))
        return 0.0;
    // A 597 mm wide panel at 16:9 has a factor of about 1.147, so 685 mm, or 27 inches.
    return std::sqrt(a * a + 1.0) * physicalWidthMM / a / kMillimetresPerInch;
}

double ScalingDisplay::widthMMForDiagonal(double inches, double aspectRatio)
{
    if (!(aspectRatio > 0) || !std::isfinite(aspectRatio))
        return 0.0;
    return inches * kMillimetresPerInch * aspectRatio / std::sqrt(aspectRatio * aspectRatio + 1.0);
}

QList<ScreenMode> ScalingDisplay::candidateModes() const
{
    const double a = current.height < 1 ? 0.0 : double(current.width) / double(current.height);
    const int native = nativePixelWidth();

    QList<ScreenMode> passed;
    for (const ScreenMode& m : modes) {
        const double r = m.height < 1 ? 0.0 : double(m.width) / double(m.height);
        // Relative to the current aspect: 1.6 against 1.78 deviates by 0.11 and fails. The 0.01
        // floor keeps an unknown aspect from dividing by zero.
        const double deviation = std::abs(r - a) / (a > 0.01 ? a : 0.01);
        if (deviation < 0.02 && (m.isHiDPI() || m.pixelWidth == native))
            passed.append(m);
    }
    // Added past the filter, so the current mode is there even if it failed; newWins() then gives
    // it its size.
    passed.append(current);

    // One mode per size in points; `holders` keeps the first-seen order of sizes.
    QList<ScreenMode> holders;
    QHash<QString, qsizetype> bySize;
    auto newWins = [this](const ScreenMode& newer, const ScreenMode& older) {
        if (newer == current)
            return true;
        if (older == current)
            return false;
        const bool newNear = std::abs(newer.refreshRate - current.refreshRate) < 0.5;
        const bool oldNear = std::abs(older.refreshRate - current.refreshRate) < 0.5;
        if (newNear != oldNear)
            return newNear;
        // Reached when both or neither rate is near the current one; a full tie keeps the older
        // mode.
        if (std::abs(newer.refreshRate - older.refreshRate) >= 0.5)
            return newer.refreshRate > older.refreshRate;
        if (newer.isHiDPI() != older.isHiDPI())
            return newer.isHiDPI();
        return newer.pixelWidth > older.pixelWidth;
    };
    for (const ScreenMode& m : passed) {
        const QString size = QStringLiteral("%1x%2").arg(m.width).arg(m.height);
        auto it = bySize.constFind(size);
        if (it == bySize.constEnd()) {
            bySize.insert(size, holders.size());
            holders.append(m);
        } else if (newWins(m, holders[*it])) {
            holders[*it] = m;
        }
    }
    std::stable_sort(holders.begin(), holders.end(),
                     [](const ScreenMode& l, const ScreenMode& r) { return l.width < r.width; });
    return holders;
}

} // namespace lunessa
