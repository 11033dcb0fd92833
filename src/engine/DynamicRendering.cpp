/*
 * Works out the daily schedule of a set of time variants, renders light and dark slices into one
 * HEIC file with PNG copies, and picks the files of a render folder that can go. Names tie these
 * together: "7_1.heic" goes with "7_1.light.png", "7_1.dark.png" and numbered pictures such as
 * "7_1.0.png", and the cleanup maps each picture back to its HEIC name. An image index is a
 * position in the sorted variants, so sorting comes before timeBasedItems(), and the pictures must
 * follow the same order.
 */
#include "engine/DynamicRendering.h"

#include "engine/DynamicWallpaper.h"
#include "engine/SliceRenderer.h"
#include "engine/WallpaperError.h"
#include "model/RotatingSchedule.h"
#include "model/WallpaperFilenames.h"
#include "platform/system/RegularFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace lunessa {

namespace {

const QString kLightSuffix = QStringLiteral(".light.png");
const QString kDarkSuffix = QStringLiteral(".dark.png");

void writePng(QImage slice, const QString& path, const std::shared_ptr<PngWriter::Buffers>& buffers = {})
{
    // A result that tests true means the write failed.
    if (writePngFile(std::move(slice), path, buffers))
        throw DynamicWallpaperError(DynamicWallpaperError::Case::fileWriteFailed);
}

// The HEIC name a plain picture of a render belongs to; none for other names.
std::optional<QString> heicNameOfPicture(const QString& name)
{
    // "7_1.light.png" and "7_1.12.png" both give "7_1.heic"; "7_1.png" and a five-digit number
    // give none.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+_\\d+)\\.(light|dark|\\d{1,4})\\.png$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) + QStringLiteral(".heic");
}

} // namespace

double dayFraction(const TimeVariant& variant)
{
    // 18:30 gives 18/24 + 30/1440, about 0.7708.
    return double(variant.hour) / 24.0 + double(variant.minute) / 1440.0;
}

QList<qsizetype> timeOrder(const QList<TimeVariant>& variants)
{
    QList<qsizetype> order(variants.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Sorts positions rather than variants: times 18:00, 06:00, 12:00 give 1, 2, 0. Equal times
    // keep their list order.
    std::stable_sort(order.begin(), order.end(), [&variants](qsizetype a, qsizetype b) {
        return dayFraction(variants[a]) < dayFraction(variants[b]);
    });
    return order;
}

void sortVariantsByTime(QList<TimeVariant>& variants)
{
    // Uses the same key and the same stable sort as timeOrder(), so both agree on equal times.
    // Call timeOrder() first if the old positions are still needed, as this reorders the list
    // itself.
    std::stable_sort(variants.begin(), variants.end(), [](const TimeVariant& a, const TimeVariant& b) {
        return dayFraction(a) < dayFraction(b);
    });
}

std::vector<TimeBasedItem> timeBasedItems(const QList<TimeVariant>& sortedVariants,
                                          std::optional<int> rotationMinutes)
{
    const int count = int(sortedVariants.size());
    std::vector<TimeBasedItem> items;
    // An interval counts only if it is offered for this number of images; then the slots replace
    // the variants' own times. Otherwise those times are used.
    if (rotationMinutes && rotationOptions(count).contains(*rotationMinutes)) {
        for (const RotationSlot& slot : rotationSlots(count, *rotationMinutes))
            items.push_back({double(slot.minuteOfDay) / double(kMinutesPerDay), slot.imageIndex});
        return items;
    }
    for (int i = 0; i < count; ++i)
        items.push_back({dayFraction(sortedVariants[i]), i});
    return items;
}

RenderSpec variantRenderSpec(const TimeVariant& variant, const QRectF& screenFrame, const QRectF& totalCanvas,
                             double deviceScale, const QColorSpace& colorSpace)
{
    RenderSpec spec;
    spec.screenFrame = screenFrame;
    spec.totalCanvas = totalCanvas;
    spec.offset = QSizeF(variant.offsetX, variant.offsetY);
    spec.imageScale = variant.scale;
    spec.previewScale = variant.previewScale;
    spec.isFlipped = variant.isFlipped;
    spec.deviceScale = deviceScale;
    spec.colorSpace = colorSpace;
    return spec;
}

void writePicture(QImage slice, const QString& path, const std::shared_ptr<PngWriter::Buffers>& buffers)
{
    writePng(std::move(slice), path, buffers);
}

QStringList timeBasedPictures(const QString& heicPath, qsizetype imageCount)
{
    QString stem = heicPath;
    if (stem.endsWith(QStringLiteral(".heic")))
        stem.chop(5);
    QStringList out;
    // Counting from 0 makes the number in the name equal to the image index that pictureSchedule()
    // looks up.
    for (qsizetype k = 0; k < imageCount; ++k)
        out.append(stem + QStringLiteral(".%1.png").arg(k));
    return out;
}

QList<TimedPicture> pictureSchedule(const std::vector<TimeBasedItem>& items, const QStringList& pictures)
{
    QList<TimedPicture> out;
    for (const TimeBasedItem& item : items) {
        // An item whose index has no picture is dropped: with three pictures, index 3 is skipped
        // instead of read past the end.
        if (item.imageIndex >= 0 && item.imageIndex < pictures.size())
            out.append({item.time, pictures[qsizetype(item.imageIndex)]});
    }
    return out;
}

AppearanceFiles appearanceFiles(const QString& heicPath)
{
    QString stem = heicPath;
    if (stem.endsWith(QStringLiteral(".heic")))
        stem.chop(5);
    return {heicPath, stem + kLightSuffix, stem + kDarkSuffix};
}

void renderAppearanceFiles(const QImage& light, const RenderSpec& lightSpec, const QImage& dark,
                           const RenderSpec& darkSpec, const AppearanceFiles& to)
{
    // The dark index is 1 and the light index 0, so the light slice has to be added first;
    // swapping the blocks would swap the appearances.
    DynamicWallpaperFile file(AppearanceInfo{1, 0}, QStringLiteral("apr"), to.heic);
    {
        // The block ends this slice's life before the dark one is rendered, so the two locals
        // never exist together.
        const QImage slice = renderSlice(light, lightSpec);
        file.addImage(slice);
        writePng(slice, to.light);
    }
    {
        const QImage slice = renderSlice(dark, darkSpec);
        file.addImage(slice);
        writePng(slice, to.dark);
    }
    // A failed PNG write throws before this point, so the HEIC file is finished only after both
    // pictures are written.
    file.finish();
}

QStringList staleDynamicRenderFiles(const QStringList& names, const QList<quint32>& connected,
                                 const QHash<quint32, QString>& keeping, bool allSucceeded)
{
    // Plain pictures are held back from the stale-file rules and later follow the verdict on their
    // HEIC file.
    QStringList others;
    QSet<QString> present;
    for (const QString& name : names) {
        if (!heicNameOfPicture(name))
            others.append(name);
        present.insert(name);
    }
    // The desktop shows the plain pictures; their HEIC file is what the render rules know.
    QHash<quint32, QString> keptHeic;
    QSet<QString> keptHeicNames;
    for (auto it = keeping.cbegin(); it != keeping.cend(); ++it) {
        // A kept name may be a picture or already a HEIC file: "7_1.dark.png" becomes "7_1.heic",
        // and a name that is no picture stays as it is.
        const QString heic = heicNameOfPicture(it.value()).value_or(it.value());
        keptHeic.insert(it.key(), heic);
        keptHeicNames.insert(heic);
    }
    const QStringList staleOthers = WallpaperFilenames::staleDynamicFiles(others, connected, keptHeic, allSucceeded);
    const QSet<QString> stale(staleOthers.cbegin(), staleOthers.cend());

    QStringList out;
    for (const QString& name : names) {
        const std::optional<QString> heic = heicNameOfPicture(name);
        bool remove = false;
        // A name that is no picture goes by the rules alone, and a picture goes with its stale
        // HEIC file. A picture whose HEIC file is not in the folder goes only when all renders
        // succeeded and no display keeps that HEIC name, so a failed run leaves it in place.
        if (!heic)
            remove = stale.contains(name);
        else if (stale.contains(*heic))
            remove = true;
        else if (!present.contains(*heic))
            remove = allSucceeded && !keptHeicNames.contains(*heic);
        // A name listed twice is returned once, and the order of the input is kept.
        if (remove && !out.contains(name))
            out.append(name);
    }
    return out;
}

QStringList unfinishedRenderFiles(const QStringList& names)
{
    // Matches a hidden name that ends in an upper-case UUID and ".tmp"; lower-case hex digits do
    // not match.
    static const QRegularExpression temporary(
        QStringLiteral("^\\..+\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"));
    const QSet<QString> present(names.cbegin(), names.cend());
    QStringList out;
    for (const QString& name : names) {
        const std::optional<QString> heic = heicNameOfPicture(name);
        // A picture's own atomic write leaves "<picture>.XXXXXX" when it stops.
        const QString written = name.left(name.lastIndexOf(QLatin1Char('.')));
        // "7_1.0.png.AbC123" is cut to "7_1.0.png", which must itself be a picture name. A name
        // without a dot is left whole and fails that test.
        const bool pictureTemporary = heicNameOfPicture(written) && RegularFile::isSaveFileTemporary(name, written);
        // Names alone decide, so a picture counts as unfinished whenever its HEIC file is absent,
        // even while its render is still running.
        if ((heic && !present.contains(*heic)) || pictureTemporary || temporary.match(name).hasMatch())
            out.append(name);
    }
    return out;
}

} // namespace lunessa
