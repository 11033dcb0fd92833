/*
 * Turns a route and the saved presets into the screen to show, and decides whether a shown screen
 * can stay. An editor route with no id, or with an id no preset has, falls back to the gallery.
 */
#include "app/RouteScreen.h"

#include <algorithm>

namespace lunessa {

bool RouteScreen::isSameScreen(const RouteScreen& other) const
{
    if (kind != other.kind || presetId != other.presetId)
        return false;
    // A new wallpaper's editor is a different screen for each type.
    return kind != Kind::editor || presetId || initialType == other.initialType;
}

RouteScreen RouteScreen::resolve(const AppRoute& route, const QList<SavedPreset>& presets)
{
    switch (route.kind()) {
    case AppRoute::Kind::editor: {
        const auto id = route.presetId();
        if (!id)
            return {};
        const auto found = std::find_if(presets.begin(), presets.end(),
                                        [&](const SavedPreset& preset) { return preset.id == *id; });
        if (found == presets.end())
            return {};
        // The appearance flag wins when a preset has both flags set.
        WallpaperType type = WallpaperType::standard;
        if (found->isAppearanceBased)
            type = WallpaperType::appearance;
        else if (found->isDynamic)
            type = WallpaperType::dynamic;
        return {Kind::editor, id, type};
    }
    case AppRoute::Kind::editorNew:
        // A route without a type starts as standard; with no preset id, isSameScreen tells such
        // editors apart by this type.
        return {Kind::editor, std::nullopt, route.type().value_or(WallpaperType::standard)};
    case AppRoute::Kind::wizard:
        return {Kind::wizard, std::nullopt, WallpaperType::standard};
    case AppRoute::Kind::gallery:
        break;
    }
    return {};
}

} // namespace lunessa
