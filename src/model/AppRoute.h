#pragma once

#include "model/WallpaperType.h"

#include <QMetaType>
#include <QUuid>

#include <optional>

namespace lunessa {

// The screen the main window shows. Two routes are equal when they are the
// same case with equal payloads.
class AppRoute {
public:
    enum class Kind { editor, editorNew, wizard, gallery };

    // The editor of the saved preset with this id (an absent id shows the gallery).
    static AppRoute editor(std::optional<QUuid> presetId);
    // The editor of a new wallpaper of this type.
    static AppRoute editorNew(WallpaperType type);
    static AppRoute wizard();
    static AppRoute gallery();

    AppRoute() = default; // the gallery

    Kind kind() const { return m_kind; }
    // The payload of an editor route; absent for every other case.
    std::optional<QUuid> presetId() const { return m_presetId; }
    // The payload of an editorNew route; absent for every other case.
    std::optional<WallpaperType> type() const { return m_type; }

    bool operator==(const AppRoute&) const = default;

private:
    Kind m_kind = Kind::gallery;
    std::optional<QUuid> m_presetId;
    std::optional<WallpaperType> m_type;
};

} // namespace lunessa

Q_DECLARE_METATYPE(lunessa::AppRoute)
