/*
 * Settles which image stands for a preset, how large its preview is and what is said once a run of
 * previews ends. makeThumbnailJob gets a file name from chooseImage and turns it into a path below
 * the library folder; a name that gives no path becomes an empty string, which the default reader
 * answers with no image. The functions keep no state between calls.
 */
#include "gallery/GalleryLoading.h"

#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "platform/system/Translations.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace lunessa {

ThumbnailReader defaultThumbnailReader()
{
    return [](const QString& path, int maxPixelSize, bool flipped) -> std::optional<QImage> {
        if (path.isEmpty())
            return std::nullopt;
        return makeThumbnail(path, maxPixelSize, flipped);
    };
}

qreal mainScreenScale()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2.0;
}

int previewMaxPixelSize(qreal scale)
{
    return int(std::lround(kPreviewPoints * scale));
}

namespace {

struct Choice {
    QString imageFilename;
    bool isFlipped = false;
};

Choice chooseImage(const SavedPreset& preset, bool isDark, const QTime& now)
{
    const auto& variants = preset.timeVariants;
    if (preset.isAppearanceBased) {
        // A light/dark preset of any other number of images shows its own image.
        if (variants.size() != 2)
            return {preset.imageFilename, preset.isFlipped};
        QList<TimeVariant> sorted = variants;
        // Highest hour first: variants at 7 and 19 become 19, 7, so light takes 19 and dark takes
        // 7. Minutes are not compared, and for equal hours the stable sort lets light take the
        // first stored.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TimeVariant& a, const TimeVariant& b) { return a.hour > b.hour; });
        const TimeVariant& chosen = isDark ? sorted.last() : sorted.first();
        return {chosen.imageFilename, chosen.isFlipped};
    }
    if (preset.isDynamic && !variants.isEmpty()) {
        // An invalid time counts as noon.
        const int hour = now.isValid() ? now.hour() : 12;
        const int minute = now.isValid() ? now.minute() : 0;
        // Times are compared as fractions of a day, 18:30 being 0.75 + 0.0208. At 23:30 (0.979) a
        // variant at 18:00 is 0.229 away and one at 0:00 is 0.979 away, so 18:00 wins.
        const double current = hour / 24.0 + minute / 1440.0;
        const auto distance = [&](const TimeVariant& v) {
            return std::abs(v.hour / 24.0 + v.minute / 1440.0 - current);
        };
        const TimeVariant* best = &variants.first();
        double bestDistance = distance(*best);
        for (const TimeVariant& variant : variants) {
            const double d = distance(variant);
            if (d < bestDistance) {
                best = &variant;
                bestDistance = d;
            }
        }
        return {best->imageFilename, best->isFlipped};
    }
    return {preset.imageFilename, preset.isFlipped};
}

} // namespace

ThumbnailJob makeThumbnailJob(const SavedPreset& preset, bool isDark, const QString& libraryFolder,
                              const QTime& now)
{
    const Choice choice = chooseImage(preset, isDark, now);
    return {preset.id, libraryFilePath(libraryFolder, choice.imageFilename).value_or(QString()), choice.isFlipped};
}

QString stalledNotice(int outstanding)
{
    if (outstanding < 1)
        return lunessa::tr("Previews stopped loading. Your wallpapers are all still here.");
    return lunessa::tr("Previews stopped loading. One image is still being read, so trying again has to wait.");
}

std::optional<std::pair<bool, QString>> runSummary(int rendered, int count, int total, bool stalled)
{
    // Tested first because count changes its meaning: in a stalled run it is the number of images
    // to get through, otherwise the number skipped.
    if (stalled)
        return std::pair{true, QStringLiteral("Thumbnail run stalled at %1 of %2 images").arg(rendered).arg(count)};
    if (count >= 1)
        return std::pair{false,
                         QStringLiteral("Thumbnail run skipped %1 of %2 unreadable images").arg(count).arg(total)};
    return std::nullopt;
}

} // namespace lunessa
