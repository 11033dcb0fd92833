#pragma once

#include "model/AppRoute.h"
#include "model/SavedPreset.h"
#include "model/WallpaperType.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace lunessa {

// The screen the main window shows for a route, decided from the route and
// the saved presets alone.
struct RouteScreen {
    enum class Kind { gallery, editor, wizard };
    Kind kind = Kind::gallery;
    // Editor only: the saved preset it edits (none: a new wallpaper).
    std::optional<QUuid> presetId;
    // Editor only: the wallpaper type it starts with.
    WallpaperType initialType = WallpaperType::standard;

    bool operator==(const RouteScreen&) const = default;

    // Whether a screen already shown for `other` can stay for this one: the
    // same kind of screen for the same preset. An editor keeps its working
    // copy when only the saved preset's type changed.
    bool isSameScreen(const RouteScreen& other) const;

    static RouteScreen resolve(const AppRoute& route, const QList<SavedPreset>& presets);
};

} // namespace lunessa
