/*
 * Keeps one English sentence per failure case; what() returns it as it is and description() passes
 * the same sentence through translation, so both name the same failure.
 */
#include "engine/DynamicWallpaperError.h"

#include "platform/system/Translations.h"

namespace lunessa {

DynamicWallpaperError::DynamicWallpaperError(Case which) : m_case(which) {}

const char* DynamicWallpaperError::englishText(Case which) noexcept
{
    // Without a default label the compiler can warn when a new case has no text; the return below
    // covers values outside the enum.
    switch (which) {
    case Case::noImages:
        return "No images provided.";
    case Case::countMismatch:
        return "Hours and minutes must have one entry per image.";
    case Case::destinationCreationFailed:
        return "Failed to create CGImageDestination.";
    case Case::metadataCreationFailed:
        return "Failed to create image metadata.";
    case Case::finalizationFailed:
        return "Failed to finalize the HEIC file.";
    case Case::fileWriteFailed:
        return "Failed to write the HEIC file to disk.";
    }
    return "Unknown dynamic wallpaper error.";
}

const char* DynamicWallpaperError::what() const noexcept
{
    return englishText(m_case);
}

QString DynamicWallpaperError::description() const
{
    return tr(englishText(m_case));
}

} // namespace lunessa
