#pragma once

#include "gallery/ThumbnailJob.h"
#include "model/SavedPreset.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTime>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// The pieces of the gallery's thumbnail run that are plain functions: choosing
// the image of a preset, the preview size, the texts and the log line.
namespace lunessa {

// Longer side of a preview, in points.
inline constexpr int kPreviewPoints = 480;

// Reads the preview of one image file: (path, longest side in pixels, mirror)
// -> the image, or none when it cannot be read. Called on a worker thread, so
// it must be safe to call from any thread.
using ThumbnailReader = std::function<std::optional<QImage>(const QString& path, int maxPixelSize, bool flipped)>;

// The reader over the image helpers (makeThumbnail).
ThumbnailReader defaultThumbnailReader();

// The main screen's backing scale factor, 2 when there is no screen.
qreal mainScreenScale();

// 480 times the scale, rounded to the nearest pixel with halves away from zero.
int previewMaxPixelSize(qreal scale);

// The job of one preset: for a light/dark preset with exactly two variants the
// variant of the higher hour (light) or the lower hour (dark); for a dynamic
// preset the variant whose time of day lies nearest to `now` (no wrap round
// midnight, the first stored wins a tie); otherwise the preset's own image.
// An image name that may not be joined to the library folder gives an empty
// path, which reads as unreadable.
ThumbnailJob makeThumbnailJob(const SavedPreset& preset, bool isDark, const QString& libraryFolder,
                              const QTime& now);

// The failure banner's text for the gate's outstanding count.
QString stalledNotice(int outstanding);

// The log line of a finished run and whether it is an error; none when there
// is nothing to say.
std::optional<std::pair<bool, QString>> runSummary(int rendered, int count, int total, bool stalled);

} // namespace lunessa
