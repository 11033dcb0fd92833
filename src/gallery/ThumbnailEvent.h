#pragma once

#include <QImage>
#include <QUuid>

namespace lunessa {

// One item a thumbnail run delivers: the preview of a preset (rendered), or
// the news that its image could not be read (skipped, null image).
struct ThumbnailEvent {
    enum class Kind { rendered, skipped };
    Kind kind = Kind::skipped;
    QUuid presetId;
    QImage image; // the preview in pixels; null when skipped

    static ThumbnailEvent rendered(const QUuid& presetId, QImage image)
    {
        return {Kind::rendered, presetId, std::move(image)};
    }
    static ThumbnailEvent skipped(const QUuid& presetId) { return {Kind::skipped, presetId, {}}; }
};

} // namespace lunessa
