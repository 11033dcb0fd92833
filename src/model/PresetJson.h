#pragma once

#include "model/SavedPreset.h"

#include <QByteArray>
#include <QList>

namespace lunessa {

// The most bytes a preset list may take, in the presets file, an archive's
// presets entry or an earlier library's presets file. A saved wallpaper takes
// about 400 bytes, one of sixteen images about 6 KB, and even with every name
// and file name at its longest no record reaches 16 KB: the bound holds a
// thousand such records, and tens of thousands of ordinary ones, more than
// any library holds pictures for. A larger list is refused unread.
inline constexpr qint64 maxPresetListBytes = qint64(16) * 1024 * 1024;

// The presets file form: a JSON array of preset records. One record that does
// not decode makes the whole array undecodable, and so does text of more than
// maxPresetListBytes. Throws JsonDecodeError.
QList<SavedPreset> decodePresetList(const QByteArray& utf8);

// Compact JSON text of the array, records in list order. Throws JsonEncodeError
// (nothing is produced) when any record holds a non-finite number.
QByteArray encodePresetList(const QList<SavedPreset>& presets);

} // namespace lunessa
