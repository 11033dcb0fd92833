#pragma once

#include <QString>

#include <array>
#include <optional>

namespace lunessa {

// The type filters of the gallery's sidebar; the gallery keeps the chosen one
// as its raw value.
enum class GalleryFilter { all = 0, standard = 1, dynamic = 2, appearance = 3 };

inline constexpr std::array<GalleryFilter, 4> allGalleryFilters{GalleryFilter::all, GalleryFilter::standard,
                                                                GalleryFilter::dynamic, GalleryFilter::appearance};

// The filter for a raw value 0 to 3; nothing for any other integer.
std::optional<GalleryFilter> galleryFilterFromRawValue(int rawValue);
inline int rawValue(GalleryFilter filter) { return static_cast<int>(filter); }

// "All Wallpapers", or the label of the filter's wallpaper type, localized.
QString label(GalleryFilter filter);

} // namespace lunessa
