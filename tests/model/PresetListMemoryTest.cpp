#include "model/PresetJson.h"
#include "platform/formats/Uuid.h"

#include "support/HeapPeak.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lunessa;

namespace {

constexpr qint64 listBytes = qint64(64) << 10;

// `unit` repeated inside an array, padded with spaces to `bytes`.
QByteArray filledArray(const QByteArray& unit, qint64 bytes)
{
    QByteArray text = "[" + unit;
    text.reserve(bytes);
    while (text.size() + unit.size() + 2 <= bytes)
        text += "," + unit;
    text += ']';
    return text + QByteArray(bytes - text.size(), ' ');
}

SavedPreset wallpaper(int index, int pictures, bool longNames = false)
{
    SavedPreset preset;
    preset.id = newUuid();
    preset.name = QStringLiteral("Wallpaper %1").arg(index);
    preset.imageFilename = uuidString(preset.id) + QStringLiteral("_photo.jpeg");
    preset.offsetX = 12.5;
    preset.scale = 0.4321;
    preset.previewScale = 0.25;
    preset.isDynamic = pictures > 0;
    for (int i = 0; i < pictures; ++i) {
        TimeVariant v;
        v.id = newUuid();
        v.imageFilename = uuidString(v.id) + QStringLiteral("_photo.jpeg");
        v.hour = i;
        v.name = QStringLiteral("Hour %1").arg(i);
        v.scale = 0.3125;
        v.previewScale = 0.25;
        if (longNames) {
            v.name = v.name.leftJustified(200, QLatin1Char('h'));
            v.imageFilename = uuidString(v.id) + QLatin1Char('_') + QString(214, QLatin1Char('p')) + QStringLiteral(".jpeg");
        }
        preset.timeVariants.append(v);
    }
    if (longNames)
        preset.name = preset.name.leftJustified(200, QLatin1Char('w'));
    return preset;
}

// As many such wallpapers as fit in `bytes`, padded with spaces to it.
QByteArray honestList(qint64 bytes, int pictures, bool longNames = false)
{
    QByteArray records;
    for (int i = 0;; ++i) {
        const QByteArray record = encodePresetList({wallpaper(i, pictures, longNames)}).mid(1).chopped(1);
        if (records.size() + record.size() + 3 > bytes)
            break;
        records += (i > 0 ? "," : "") + record;
    }
    return "[" + records + "]" + QByteArray(bytes - records.size() - 2, ' ');
}

qint64 peakOfDecoding(const QByteArray& text)
{
    return lunessa::test::peakHeapBytes([&] {
               try {
                   (void)decodePresetList(text);
               } catch (const JsonDecodeError&) {
               }
           }).value_or(0);
}

} // namespace

// Whatever its shape, a presets list makes the reader hold at most twice what
// an honest list of the same size makes it hold (the text aside, which both
// hold whole). The shapes are the densest the reader's bounds let in: in
// values, in arrays and objects (each one a node and a container), in
// strings (each one a node and a string), in members, nested, or inside an
// otherwise real record.
TEST(PresetListMemory, NoShapeHoldsMoreThanTwiceAnHonestList)
{
    if (!lunessa::test::peakHeapBytes([] {}))
        GTEST_SKIP() << "the heap is counted only in the sanitizer build";
    const QByteArray record = encodePresetList({wallpaper(0, 0)}).mid(1).chopped(2);
    const qint64 honest = std::min(peakOfDecoding(honestList(listBytes, 0)), peakOfDecoding(honestList(listBytes, 16)));
    const auto wideRecord = [&](const QByteArray& key, const QByteArray& unit) {
        return filledArray(record + ",\"" + key + "\":[" + filledArray(unit, listBytes - 1000).mid(1).trimmed() + "}", listBytes);
    };
    const struct {
        const char* name;
        QByteArray text;
    } shapes[] = {
        {"numbers", filledArray("0", listBytes)},
        {"empty arrays", filledArray("[]", listBytes)},
        {"empty objects", filledArray("{}", listBytes)},
        {"empty strings", filledArray("\"\"", listBytes)},
        {"arrays 15 deep", filledArray(QByteArray(15, '[') + QByteArray(15, ']'), listBytes)},
        {"objects of an unknown key", filledArray("{\"a\":0}", listBytes)},
        {"objects of a known key", filledArray("{\"name\":\"\"}", listBytes)},
        {"a record with a wide unknown array", wideRecord("x", "[]")},
        {"a record with variants of nothing", wideRecord("timeVariants", "{}")},
        {"records repeating a key", filledArray(record + ",\"name\":\"\"" + QByteArray(",\"name\":\"\"").repeated(int(listBytes / 20)) + "}", listBytes)},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        ASSERT_EQ(shape.text.size(), listBytes);
        const qint64 peak = peakOfDecoding(shape.text);
        EXPECT_LE(peak, 2 * honest) << peak << " bytes held, an honest list " << honest;
    }
}

// The bound in memory never refuses what we write: the densest records, with
// empty names, one-letter file names and whole numbers, read back whole.
TEST(PresetListMemory, TheDensestRecordsWeWriteAreRead)
{
    SavedPreset single;
    single.id = newUuid();
    single.imageFilename = QStringLiteral("a");
    SavedPreset sixteen = single;
    sixteen.isDynamic = true;
    for (int i = 0; i < 16; ++i) {
        TimeVariant v;
        v.id = newUuid();
        v.imageFilename = QStringLiteral("a");
        sixteen.timeVariants.append(v);
    }
    for (const SavedPreset& preset : {single, sixteen}) {
        for (const int count : {1, 200}) {
            const QList<SavedPreset> list(count, preset);
            EXPECT_EQ(decodePresetList(encodePresetList(list)), list) << preset.timeVariants.size() << " pictures";
        }
    }
}
