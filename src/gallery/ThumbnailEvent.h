#pragma once

#include "gallery/CompactPreview.h"

#include <QImage>
#include <QUuid>

namespace lunessa {

// One item a thumbnail run delivers: the preview of a preset (rendered), or
// the news that its image could not be read (skipped, null preview). The
// preview is compressed where the event is made, on the reading thread, so
// the GUI thread never holds a library's previews as pixels.
struct ThumbnailEvent {
    enum class Kind { rendered, skipped };
    Kind kind = Kind::skipped;
    QUuid presetId;
    CompactPreview preview; // null when skipped

    static ThumbnailEvent rendered(const QUuid& presetId, const QImage& image)
    {
        return {Kind::rendered, presetId, CompactPreview::pack(image)};
    }
    static ThumbnailEvent skipped(const QUuid& presetId) { return {Kind::skipped, presetId, {}}; }
};

} // namespace lunessa
