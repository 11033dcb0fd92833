#include "model/PresetJson.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lunessa {

namespace {

// A record as we write it takes at least 12 bytes a value (the densest, a
// static wallpaper without an id and with one-letter names, about 100 bytes
// for 8 values). A list is read with room for one value every 6 bytes, so
// that no text of the same size builds more than an honest list does.
constexpr qint64 bytesPerValue = 6;

// What a list of records may take in memory once built, per byte of its text.
// Our densest records (short names, whole numbers) take some 4 bytes a byte as
// estimated; a text of the same size in any other shape (empty arrays, empty
// strings, objects of one member: each a node and an allocation for two or
// three bytes of text) is refused once it has built as much.
constexpr qint64 builtBytesPerByte = 6;

// The keys the records are read from, which are the keys a record is written
// with: the values of all others are read over without being built.
const std::vector<std::string>& recordKeys()
{
    static const std::vector<std::string> keys = [] {
        SavedPreset preset;
        preset.rotationMinutes = 1;
        preset.timeVariants.append(TimeVariant());
        std::vector<std::string> out;
        const Json record = preset.toJson();
        for (const Json* object : {&record, &record.at("timeVariants").at(0)}) {
            for (const auto& [key, value] : object->items()) {
                if (std::find(out.begin(), out.end(), key) == out.end())
                    out.push_back(key);
            }
        }
        return out;
    }();
    return keys;
}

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
    json::ParseBounds bounds;
    bounds.maxValues = std::size_t(utf8.size() / bytesPerValue + 64);
    bounds.maxBuiltBytes = std::size_t(utf8.size() * builtBytesPerByte + 4096);
    bounds.keptKeys = recordKeys();
    const Json document = json::parse(utf8, bounds);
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
