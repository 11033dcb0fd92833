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
QHash<quint32, RecordedPicture> read(const UserDefaults& defaults);
// Replaces the whole record (the settings file is written atomically).
void write(UserDefaults& defaults, const QHash<quint32, RecordedPicture>& pictures);

} // namespace DesktopPictureRecord

} // namespace lunessa
