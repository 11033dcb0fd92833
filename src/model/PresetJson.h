#pragma once

#include "model/SavedPreset.h"

#include <QByteArray>
#include <QList>

namespace lunessa {

// The most bytes a preset list may take: the presets file, an archive's
// presets entry, an earlier library's presets file. A saved wallpaper takes
// about 300 bytes, one of sixteen pictures about 4 KB, and with every name and
// file name at its longest a record stays under 14 KB. 8 MiB holds some 2,000
// wallpapers of sixteen pictures (32,000 pictures, far more than a library
// holds) or 28,000 of one, and even a list of nothing but small values is read
// in well under a second. A larger list is refused without being read whole.
inline constexpr qint64 maxPresetListBytes = qint64(8) * 1024 * 1024;

// The presets file form: a JSON array of preset records. One record that does
// not decode makes the whole array undecodable, and so does text of more than
// maxPresetListBytes. Throws JsonDecodeError.
QList<SavedPreset> decodePresetList(const QByteArray& utf8);

// Compact JSON text of the array, records in list order. Throws JsonEncodeError
// (nothing is produced) when any record holds a non-finite number.
QByteArray encodePresetList(const QList<SavedPreset>& presets);

} // namespace lunessa
