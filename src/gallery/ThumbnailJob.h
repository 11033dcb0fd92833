#pragma once

#include <QString>
#include <QUuid>

namespace lunessa {

// One image a thumbnail run reads: plain values, safe to hand to the reading thread.
struct ThumbnailJob {
    QUuid presetId;
    QString imagePath;       // the image file inside the library folder; empty when the name was unsafe
    bool shouldFlip = false; // mirror the preview left to right

    bool operator==(const ThumbnailJob&) const = default;
};

// What a preview was read from: the picture file as it was on disk (size and
// modification time), the mirroring and the pixel size asked for. A cached
// preview whose source is unchanged is not read again.
struct PreviewSource {
    QString path;
    qint64 size = -1;
    qint64 modified = -1; // nanoseconds since the epoch
    bool flipped = false;
    int maxPixelSize = 0;

    // The file's state now; a file that cannot be looked at gives a source
    // that never matches a cached one. Looks at the file: off the GUI thread.
    static PreviewSource of(const ThumbnailJob& job, int maxPixelSize);
    bool isKnown() const { return size >= 0; }
    bool operator==(const PreviewSource&) const = default;
};

} // namespace lunessa
