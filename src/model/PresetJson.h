#pragma once

#include "model/SavedPreset.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace lunessa {

// The most bytes a preset list may take: the presets file, an archive's
// presets entry, an earlier library's presets file. Every write of a list
// (encodePresetList) keeps to it, so nothing we write is refused by the next
// read. A static wallpaper takes about 340 bytes, 730 with a 200-character
// name and a 255-byte file name; one of sixteen pictures about 4,900 bytes,
// 11,800 with every name and label 200 characters long and every file name
// 255 bytes. 32 MiB holds 2,800 of those longest sixteen-picture wallpapers,
// or 45,000 long-named static ones (98,000 with short names): the largest real
// libraries, 10,000 static and 2,000 sixteen-picture wallpapers at their
// longest, fit even together (31 MB). A start reads a list this large in about
// a second of CPU. A larger list is refused without being read whole.
inline constexpr qint64 maxPresetListBytes = qint64(32) * 1024 * 1024;

// A list whose text would be larger than maxPresetListBytes: it is not
// written, since the next read would refuse it.
class PresetListTooLarge : public std::runtime_error {
public:
    explicit PresetListTooLarge(qint64 bytes);
    // The size the text would have had.
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes;
};

// The presets file form: a JSON array of preset records. One record that does
// not decode makes the whole array undecodable, and so does text of more than
// maxPresetListBytes. Throws JsonDecodeError.
QList<SavedPreset> decodePresetList(const QByteArray& utf8);

// Compact JSON text of the array, records in list order. Throws JsonEncodeError
// (nothing is produced) when any record holds a non-finite number, and
// PresetListTooLarge when the text would pass maxPresetListBytes.
QByteArray encodePresetList(const QList<SavedPreset>& presets);

// Empty when encodePresetList takes the list within the bound; otherwise why
// not (English, for the log). A list that cannot be encoded at all counts as
// fitting: its write fails for that reason instead.
QString presetListOverflow(const QList<SavedPreset>& presets);

} // namespace lunessa
