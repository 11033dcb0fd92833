#pragma once

#include "model/SavedPreset.h"

#include <QByteArray>
#include <QList>

namespace lunessa {

// The presets file form: a JSON array of preset records. One record that does
// not decode makes the whole array undecodable. Throws JsonDecodeError.
QList<SavedPreset> decodePresetList(const QByteArray& utf8);

// Compact JSON text of the array, records in list order. Throws JsonEncodeError
// (nothing is produced) when any record holds a non-finite number.
QByteArray encodePresetList(const QList<SavedPreset>& presets);

} // namespace lunessa
