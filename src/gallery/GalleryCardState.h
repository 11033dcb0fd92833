#pragma once

#include <QPixmap>

namespace lunessa {

// What a gallery card shows besides its preset: worked out by the gallery's
// model, drawn by the card.
struct GalleryCardState {
    QPixmap thumbnail; // null when none has been read
    bool isThumbnailPending = false;
    bool isActive = false;
    bool isSelected = false;
    bool isApplying = false;
    bool applyDisabled = false;
    bool operator==(const GalleryCardState& other) const;
};

} // namespace lunessa
