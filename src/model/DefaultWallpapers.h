#pragma once

#include "model/SavedPreset.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The starter wallpapers that the application carries, and their installation
// as static presets into an empty library.
namespace lunessa::DefaultWallpapers {

// One starter image: its resource name (without the ".jpg" extension) and the
// preset name shown in the gallery.
struct Entry {
    QString resource;
    QString name;
    bool operator==(const Entry&) const = default;
};

// Where the application's own copies of the images are.
inline constexpr char kBundle[] = ":/wallpapers";

// The three entries, in gallery order; names localized once, on first use.
const QList<Entry>& entries();

// Width and height in pixels from the file's header (orientation not applied);
// none when the file cannot be read.
std::optional<QSizeF> imagePixelSize(const QString& at);

// Copies each entry's image from `bundle` into the library folder `into`
// (created with its parents when missing) under a new stored name, and returns
// one static preset per copied image, scaled to cover `canvas` (none: the null
// rectangle). Entries whose resource is missing or whose copy fails are left out.
QList<SavedPreset> install(const QString& into, const QString& bundle, const std::optional<QRectF>& canvas);

} // namespace lunessa::DefaultWallpapers
