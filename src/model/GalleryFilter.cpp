#include "model/GalleryFilter.h"

#include "platform/system/Translations.h"

namespace lunessa {

std::optional<GalleryFilter> galleryFilterFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<GalleryFilter>(rawValue);
}

QString label(GalleryFilter filter)
{
    // The type filters share their texts with the wallpaper types' labels.
    switch (filter) {
    case GalleryFilter::all: return tr("All Wallpapers");
    case GalleryFilter::standard: return tr("Static");
    case GalleryFilter::dynamic: return tr("Dynamic");
    case GalleryFilter::appearance: return tr("Light & Dark");
    }
    return QString();
}

} // namespace lunessa
