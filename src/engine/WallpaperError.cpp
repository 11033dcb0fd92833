/*
 * Pairs each failure case with one fixed English sentence; what() hands it out as it is, and
 * description() translates that same text.
 */
#include "engine/WallpaperError.h"

#include "platform/system/Translations.h"

namespace lunessa {

const char* WallpaperError::englishText(Case which) noexcept
{
    switch (which) {
    case Case::imageConversionFailed:
        return "Failed to convert image to CGImage";
    case Case::contextCreationFailed:
        return "Failed to create rendering context";
    case Case::renderingFailed:
        return "Failed to render wallpaper image";
    case Case::pngEncodingFailed:
        return "Failed to encode image as PNG";
    }
    // Reached only by a value outside the enumeration, which then reads as a rendering failure.
    return "Failed to render wallpaper image";
}

QString WallpaperError::description() const
{
    return tr(englishText(m_case));
}

} // namespace lunessa
