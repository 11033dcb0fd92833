#pragma once

#include "engine/DynamicMetadata.h"
#include "engine/RenderSpec.h"
#include "model/TimeVariant.h"
#include "platform/desktop/DesktopPictureSetter.h"
#include "platform/images/PngWriter.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The pieces of the time-based and light/dark pipelines that work on values
// only: the order of the images, their day schedule, and the drawing and
// writing of one display's file. Everything here may run on any thread.
namespace lunessa {

// hour/24 + minute/1440: 12:00 is 0.5.
double dayFraction(const TimeVariant& variant);

// The positions 0 ... n-1 sorted by day fraction, ascending; equal times keep
// their stored order.
QList<qsizetype> timeOrder(const QList<TimeVariant>& variants);

// Sorts in place by day fraction; equal times keep their order.
void sortVariantsByTime(QList<TimeVariant>& variants);

// The day schedule of variants already in time order: the turns of the
// rotation when rotationMinutes is one the number of images allows, otherwise
// one item per variant at its own time.
std::vector<TimeBasedItem> timeBasedItems(const QList<TimeVariant>& sortedVariants,
                                          std::optional<int> rotationMinutes);

// The slice settings of a variant for one display.
RenderSpec variantRenderSpec(const TimeVariant& variant, const QRectF& screenFrame, const QRectF& totalCanvas,
                             double deviceScale, const QColorSpace& colorSpace);

// Writes a slice as the PNG file at `path` (atomically, with the parallel PNG
// writer; its output buffers from `buffers` when given). Throws WallpaperError
// or DynamicWallpaperError (fileWriteFailed). The slice is let go once its
// pixels are coded, before the file is written.
void writePicture(QImage slice, const QString& path, const std::shared_ptr<PngWriter::Buffers>& buffers = {});

// The plain pictures of one display's time-of-day render, one per image:
// "<folder>/<ID>_<ms>.heic" -> "<ID>_<ms>.0.png", "<ID>_<ms>.1.png", ... beside it.
QStringList timeBasedPictures(const QString& heicPath, qsizetype imageCount);
// A display's day schedule of those pictures: the schedule's items with the
// picture of their image. Items whose image has no picture are left out.
QList<TimedPicture> pictureSchedule(const std::vector<TimeBasedItem>& items, const QStringList& pictures);

// The files of one display's light/dark render: the HEIC file with both
// slices (light first) and, for desktops that take a plain picture per
// appearance, the two slices as PNG files beside it.
struct AppearanceFiles {
    QString heic;
    QString light;
    QString dark;
    bool operator==(const AppearanceFiles&) const = default;
};
// "<folder>/<ID>_<ms>.heic" -> "<ID>_<ms>.light.png" and "<ID>_<ms>.dark.png" beside it.
AppearanceFiles appearanceFiles(const QString& heicPath);

// Draws the light slice, then the dark one, writing each into the HEIC file and
// its PNG file as it goes. Throws WallpaperError, DynamicWallpaperError or
// PropertyListError; the HEIC file is put in place only when both slices made it.
void renderAppearanceFiles(const QImage& light, const RenderSpec& lightSpec, const QImage& dark,
                           const RenderSpec& darkSpec, const AppearanceFiles& to);

// What to delete from a render folder of time-based or light/dark renders.
// Like WallpaperFilenames::staleDynamicFiles, with `keeping` naming the HEIC
// file or a picture beside it per display; the plain pictures (".light.png",
// ".dark.png", ".<k>.png") go with their HEIC file, and pictures without their
// HEIC file count as malformed names.
QStringList staleDynamicRenderFiles(const QStringList& names, const QList<quint32>& connected,
                                 const QHash<quint32, QString>& keeping, bool allSucceeded);

// What an interrupted render left in a render folder: the plain pictures of a
// HEIC file that was never put in place (it is renamed into place only once
// the whole render made it, and no picture is set before that) and the
// temporary files of unfinished writes (".<name>.<UUID>.tmp").
QStringList unfinishedRenderFiles(const QStringList& names);

} // namespace lunessa
