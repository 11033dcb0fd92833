#include "model/PresetJson.h"

#include <string>

namespace lunessa {

namespace {

// A record as we write it takes at least 12 bytes a value (the densest, a
// static wallpaper without an id and with one-letter names, about 100 bytes
// for 8 values). A list is read with room for one value every 6 bytes, so
// that no text of the same size builds more than an honest list does.
constexpr qint64 bytesPerValue = 6;

} // namespace

PresetListTooLarge::PresetListTooLarge(qint64 bytes)
    : std::runtime_error("the list of presets would take " + std::to_string(bytes) + " bytes, more than the "
        + std::to_string(maxPresetListBytes) + " a read takes")
    , m_bytes(bytes)
{ }

QList<SavedPreset> decodePresetList(const QByteArray& utf8)
{
    if (utf8.size() > maxPresetListBytes)
        throw JsonDecodeError({}, "the presets are larger than " + std::to_string(maxPresetListBytes >> 20) + " MiB");
    const Json document = json::parse(utf8, std::size_t(utf8.size() / bytesPerValue + 64));
    return json::decodeArray<QList<SavedPreset>>(document, {}, &SavedPreset::fromJson);
}

QByteArray encodePresetList(const QList<SavedPreset>& presets)
{
    Json array = Json::array();
    for (const SavedPreset& preset : presets)
        array.push_back(preset.toJson());
    QByteArray text = json::dump(array);
    if (text.size() > maxPresetListBytes)
        throw PresetListTooLarge(text.size());
    return text;
}

QString presetListOverflow(const QList<SavedPreset>& presets)
{
    try {
        encodePresetList(presets);
    } catch (const PresetListTooLarge& tooLarge) {
        return QString::fromUtf8(tooLarge.what());
    } catch (const std::exception&) {
        return {};
    }
    return {};
}

} // namespace lunessa
