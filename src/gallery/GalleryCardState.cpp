/*
 * Compares two card states flag by flag, with the thumbnails told apart by cache key instead of by
 * their pixels.
 */
#include "gallery/GalleryCardState.h"

namespace lunessa {

bool GalleryCardState::operator==(const GalleryCardState& other) const
{
    return thumbnail.cacheKey() == other.thumbnail.cacheKey() && isThumbnailPending == other.isThumbnailPending &&
           isActive == other.isActive && isSelected == other.isSelected && isApplying == other.isApplying &&
           applyDisabled == other.applyDisabled;
}

} // namespace lunessa
