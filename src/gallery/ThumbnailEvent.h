#pragma once

#include "gallery/CompactPreview.h"
#include "gallery/ThumbnailJob.h"

#include <QImage>
#include <QUuid>

namespace lunessa {

// One item a thumbnail run delivers: the preview of a preset (rendered), the
// news that its image could not be read (skipped, null preview), or that the
// preview the gallery holds for it no longer stands for its picture
// (outdated: the picture changed on disk, the mirroring or size differ, or
// the preset is gone). The preview is compressed where the event is made, on
// the reading thread, so the GUI thread never holds a library's previews as
// pixels.
struct ThumbnailEvent {
    enum class Kind { rendered, skipped, outdated };
    Kind kind = Kind::skipped;
    QUuid presetId;
    CompactPreview preview; // null unless rendered
    // rendered: where the preview was read from; outdated: where the held
    // preview had been read from, as the run found it in the gallery's cache.
    PreviewSource source;

    static ThumbnailEvent rendered(const QUuid& presetId, const QImage& image, PreviewSource source = {})
    {
        return {Kind::rendered, presetId, CompactPreview::pack(image), std::move(source)};
    }
    static ThumbnailEvent skipped(const QUuid& presetId) { return {Kind::skipped, presetId, {}, {}}; }
    static ThumbnailEvent outdated(const QUuid& presetId, PreviewSource held)
    {
        return {Kind::outdated, presetId, {}, std::move(held)};
    }
};

} // namespace lunessa
