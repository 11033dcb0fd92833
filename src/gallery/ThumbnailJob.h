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

} // namespace lunessa
