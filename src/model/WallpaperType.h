#pragma once

#include <QString>

#include <array>
#include <optional>

namespace lunessa {

// The three kinds of wallpaper, in declaration order.
enum class WallpaperType { standard, appearance, dynamic };

inline constexpr std::array<WallpaperType, 3> allWallpaperTypes{WallpaperType::standard, WallpaperType::appearance,
                                                                WallpaperType::dynamic};

} // namespace lunessa
