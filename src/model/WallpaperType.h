#pragma once

#include "platform/formats/StrictJson.h"

#include <QString>

#include <array>
#include <optional>

namespace lunessa {

// The three kinds of wallpaper, in declaration order.
enum class WallpaperType { standard, appearance, dynamic };

inline constexpr std::array<WallpaperType, 3> allWallpaperTypes{WallpaperType::standard, WallpaperType::appearance,
                                                                WallpaperType::dynamic};

// "Static", "Light/Dark" or "Dynamic": the stored form, never translated.
QString rawValue(WallpaperType type);

// The type whose raw value is exactly the text (case-sensitive); none for any other text.
std::optional<WallpaperType> wallpaperTypeFromRawValue(const QString& text);

// The name of the type shown to the user ("Static", "Light & Dark", "Dynamic"), localized.
QString label(WallpaperType type);

// The one-line description of the type shown to the user, localized.
QString summary(WallpaperType type);

// A type is coded as its raw value; any other text fails to decode.
Json toJson(WallpaperType type);
WallpaperType wallpaperTypeFromJson(const Json& value);

} // namespace lunessa
