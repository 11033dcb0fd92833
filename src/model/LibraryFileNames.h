#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace lunessa {

// Names inside the library folder that belong to the library itself.
inline constexpr const char* kPresetsFileName = "lunessa_presets.json";    // backups add a suffix to it
inline constexpr const char* kLegacyPresetsFileName = "tilemere_presets.json"; // the earlier program's presets file
inline constexpr const char* kStaticRenderFolderName = "wallpapers";
inline constexpr const char* kDynamicRenderFolderName = "dynamic";
// Where desktops that show one picture across all displays get the composed picture.
inline constexpr const char* kComposedPictureFolderName = "desktop";

// The longest file name, in UTF-8 bytes, that the usual Linux file systems take.
inline constexpr int kMaxFileNameBytes = 255;

// The name under which an image is copied into the library: the id in upper
// case, "_", the source's base name and, when it has one, "." and its extension.
// In the base name "/", "\" and NUL become "-" (in the extension too, so the
// name always passes isSafeLibraryFileName); the base keeps at most 80
// user-perceived characters and is cut further, never inside a character, so
// that the whole name fits in 255 UTF-8 bytes; an empty base becomes "image".
// An extension too long to leave room for a base is shortened as well.
QString storedFileName(const QUuid& id, const QString& sourceName);

// The short name shown for a stored file: its base name without the
// extension and without a leading "<UUID>_".
QString displayName(const QString& storedFile);

// The extension of a file name: the text after the last "." of its last path
// component, empty when there is none, when the dot ends the name, or when the
// only dot starts it (".hidden" has no extension).
QString pathExtension(const QString& name);

// Whether a file name that came from outside (presets file, archive, earlier
// library) may be joined to the library folder: it is not empty, not "." or
// "..", has no "/", "\" or NUL, does not start with ".", fits in 255 UTF-8
// bytes, and is none of the library's own names (the presets file and its
// backups, the earlier program's presets file, the render folders and the
// folder of composed desktop pictures).
bool isSafeLibraryFileName(const QString& name);

// The path of a stored file inside the library folder, or none when the name
// is not a safe library file name. Every stored name from outside reaches the
// disk only through here.
std::optional<QString> libraryFilePath(const QString& libraryFolder, const QString& fileName);

} // namespace lunessa
