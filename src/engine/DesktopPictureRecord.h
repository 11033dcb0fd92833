#pragma once

#include <QHash>
#include <QString>

namespace lunessa {

class UserDefaults;

// The picture Lunessa last set on each display, kept in the user defaults so
// that a later run knows what the desktop shows without asking it (most
// desktops cannot say). `session` is the desktop session it was set in, for
// desktops that forget their pictures when the session ends; empty elsewhere.
struct RecordedPicture {
    QString file;
    QString session;
    bool operator==(const RecordedPicture&) const = default;
};

namespace DesktopPictureRecord {

inline constexpr const char* key = "lastDesktopPictures";

// Display ID -> the picture last set there; unreadable entries are left out.
// Sessions read as sessionText() gives them.
QHash<quint32, RecordedPicture> read(const UserDefaults& defaults);
// Replaces the whole record (the settings file is written atomically).
void write(UserDefaults& defaults, const QHash<quint32, RecordedPicture>& pictures);

// Whether `file` is where the engine renders pictures in the library folder
// `library`: right inside its folder of static renders, or inside one folder
// of its dynamic renders. Decided by the path alone, without looking at the
// disk; a path with "." or ".." parts, or a hidden name, never counts.
bool isRenderedPicture(const QString& file, const QString& library);
// The same, and on disk: the real path of `file`, links resolved, is that
// place inside the real path of `library`. A render folder or picture that
// is a link (or a path missing) never counts; the library folder itself may
// be a link.
bool isRenderedPictureOnDisk(const QString& file, const QString& library);

// The text kept for a desktop's session token: the token itself when it is
// printable ASCII (as the tokens we make are) and does not start with "hex:",
// otherwise "hex:" and the hex digits of its UTF-8 bytes. A token from another
// program may hold any bytes, and an XML property list cannot hold control
// characters; equal tokens give equal texts, different tokens different ones.
QString sessionText(const QString& token);

} // namespace DesktopPictureRecord

} // namespace lunessa
