#pragma once

#include "gallery/CompactPreview.h"

#include <QPixmap>

namespace lunessa {

// A preset's preview as the gallery keeps it: compressed, with the backing
// scale it was read for. Cards make its pixels when they draw it.
struct GalleryThumbnail {
    CompactPreview preview;
    qreal scale = 1;

    bool isNull() const { return preview.isNull(); }
    QPixmap toPixmap() const { return preview.toPixmap(scale); }
    bool operator==(const GalleryThumbnail&) const = default;
};

// What a gallery card shows besides its preset: worked out by the gallery's
// model, drawn by the card.
struct GalleryCardState {
    GalleryThumbnail thumbnail; // null when none has been read
    bool isThumbnailPending = false;
    bool isActive = false;
    bool isSelected = false;
    bool isApplying = false;
    bool applyDisabled = false;
    bool operator==(const GalleryCardState&) const = default;
};

} // namespace lunessa
