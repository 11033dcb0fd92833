#include "model/PresetJson.h"

#include <string>

namespace lunessa {

QList<SavedPreset> decodePresetList(const QByteArray& utf8)
{
    if (utf8.size() > maxPresetListBytes)
        throw JsonDecodeError({}, "the presets are larger than " + std::to_string(maxPresetListBytes >> 20) + " MiB");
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
