/*
 * Maps wallpaper types to a fixed stored text and, separately, to translated text for display.
 * rawValue is the one source of the stored form: toJson writes it, and wallpaperTypeFromJson finds
 * the type by comparing against it, so both directions stay in step.
 */
#include "model/WallpaperType.h"

#include "platform/system/Translations.h"

namespace lunessa {

QString rawValue(WallpaperType type)
{
    switch (type) {
    case WallpaperType::standard:
        return QStringLiteral("Static");
    case WallpaperType::appearance:
        return QStringLiteral("Light/Dark");
    case WallpaperType::dynamic:
        return QStringLiteral("Dynamic");
    }
    // Reached only for a value outside the enumeration, such as a cast integer.
    return {};
}

std::optional<WallpaperType> wallpaperTypeFromRawValue(const QString& text)
{
    // A new type must also be listed in allWallpaperTypes, or its stored text could be written but
    // not read back.
    for (const WallpaperType type : allWallpaperTypes) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

QString label(WallpaperType type)
{
    switch (type) {
    case WallpaperType::standard:
        return tr("Static");
    case WallpaperType::appearance:
        return tr("Light & Dark");
    case WallpaperType::dynamic:
        return tr("Dynamic");
    }
    return {};
}

QString summary(WallpaperType type)
{
    switch (type) {
    case WallpaperType::standard:
        return tr("One image, spread across every display.");
    case WallpaperType::appearance:
        return tr("One image for light mode, another for dark.");
    case WallpaperType::dynamic:
        return tr("A schedule of images through the day.");
    }
    return {};
}

Json toJson(WallpaperType type)
{
    return json::string(rawValue(type));
}

WallpaperType wallpaperTypeFromJson(const Json& value)
{
    const QString text = json::toString(value);
    const auto type = wallpaperTypeFromRawValue(text);
    // Unknown text is an error, not a fallback to some default type.
    if (!type)
        throw JsonDecodeError({}, "\"" + text.toStdString() + "\" is not a wallpaper type");
    return *type;
}

} // namespace lunessa
