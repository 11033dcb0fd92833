#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace lunessa {

// Names of the render files that each apply writes, and the choice of the
// render files and folders to delete afterwards. Pure functions over names; no
// file access.
//
//   static render:  "wallpapers/lunessa_wall_<displayID>_<ms>.png"
//   HEIC render:    "dynamic/<preset id>/<displayID>_<ms>.heic"
//   HEIC temporary: ".<target name>.<UUID>.tmp", beside its target
//
// <ms> is the apply's moment in whole milliseconds since 1970; one apply uses one
// timestamp for every display.
namespace WallpaperFilenames {

inline constexpr int kFilesKeptPerDisplay = 16;

QString staticRenderName(quint32 displayID, qint64 timestamp);
QString dynamicRenderName(quint32 displayID, qint64 timestamp);
QString temporaryName(const QString& targetName, const QUuid& id);

// The number after the last "_" before the suffix ("+" or "-" allowed, must fit
// 64 bits); none when the name does not end with the suffix or has no such number.
std::optional<qint64> renderTimestamp(const QString& name, const QString& suffix);

// Newest first by renderTimestamp (none counts as 0); equal timestamps keep
// their order.
QStringList sortNewestFirst(const QStringList& names, const QString& suffix);

// The files one display keeps: its 16 newest, plus the file written for it now;
// without such a file, plus its oldest (the picture it may still show).
QSet<QString> filesToKeep(const QStringList& names, const std::optional<QString>& current, const QString& suffix);

// The display ID of a whole "lunessa_wall_<digits>_<digits>.png" name; none when
// the name has another shape or the number does not fit 32 bits.
std::optional<quint32> displayIDFromRenderName(const QString& name);
// The display ID of a whole "<digits>_<10 or more digits>.heic" name.
std::optional<quint32> displayIDFromDynamicName(const QString& name);

// The newest name (by timestamp, none = 0; on a tie the first listed) of each
// display that has names and is not in the excluded set.
QSet<QString> newestFilePerDisplay(const QStringList& names, const QSet<quint32>& excluding,
                                   const std::function<std::optional<quint32>(const QString&)>& displayID,
                                   const std::function<std::optional<qint64>(const QString&)>& timestamp);

// The names to delete from the static render folder after an apply.
//   names:        the folder's entries, hidden ones included, in listing order;
//   connected:    the connected display IDs;
//   keeping:      display ID -> the file name written for it by this apply, only
//                 for displays whose new picture was set;
//   allSucceeded: every connected display got its new picture.
// Each connected display keeps filesToKeep of its files. Files of displays that
// are not connected, and malformed render names, are swept only when every
// connected display got its picture; then each other display keeps its newest
// file. The result keeps listing order, each name once.
QStringList staleWallpaperFiles(const QStringList& names, const QList<quint32>& connected,
                                const QHash<quint32, QString>& keeping, bool allSucceeded);

// The same for one preset's HEIC folder; temporary files of the HEIC writer are
// deleted unless their target is kept.
QStringList staleDynamicFiles(const QStringList& names, const QList<quint32>& connected,
                              const QHash<quint32, QString>& keeping, bool allSucceeded);

// The entries of the "dynamic" folder that are UUIDs of no saved preset.
// Names that are no UUID are left alone.
QStringList orphanRenderFolders(const QStringList& names, const QList<QUuid>& presetIds);

} // namespace WallpaperFilenames
} // namespace lunessa
