#include "model/PresetJson.h"

namespace lunessa {

QList<SavedPreset> decodePresetList(const QByteArray& utf8)
{
    const Json document = json::parse(utf8);
    return json::decodeArray<QList<SavedPreset>>(document, {}, &SavedPreset::fromJson);
}

QByteArray encodePresetList(const QList<SavedPreset>& presets)
{
    Json array = Json::array();
    for (const SavedPreset& preset : presets)
        array.push_back(preset.toJson());
    return json::dump(array);
}

} // namespace lunessa
