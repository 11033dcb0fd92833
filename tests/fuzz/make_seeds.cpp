// Writes the seed corpora of the fuzz targets into the folder given as the
// only argument: files of every kind the readers take, in each size class,
// written by the project's own writers where it has one (archives stored and
// compressed over several blocks, presets of every type, settings as XML and
// binary property lists, dynamic metadata of every kind, EDIDs laid out as
// displays send them, feeds). tests/fuzz/make_seeds.sh runs it; the seeds
// are committed.
#include "FuzzSupport.h"

#include "engine/DynamicMetadata.h"
#include "model/PresetJson.h"
#include "model/WallpaperArchive.h"
#include "platform/formats/ArchiveWriter.h"
#include "platform/formats/Uuid.h"
#include "platform/images/HeicWriter.h"
#include "platform/system/UserDefaults.h"
#include "support/BinaryPropertyList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <lz4.h>
#include <plist/plist.h>

#include <cstdio>
#include <random>

using namespace lunessa;

namespace {

QString g_out;

void put(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(g_out + QLatin1Char('/') + target);
    QFile file(g_out + QLatin1Char('/') + target + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a seed");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(30, 60, 120));
    p.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), QColor(240, 180, 40));
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TimeVariant variant(int hour, int minute, const QString& file, const QString& name = {})
{
    TimeVariant v;
    v.id = newUuid();
    v.name = name;
    v.imageFilename = file;
    v.hour = hour;
    v.minute = minute;
    return v;
}

// One preset of every type and shape: static, light/dark, time-based with a
// few and with sixteen images, rotating, flipped and moved.
QList<SavedPreset> presets()
{
    SavedPreset still;
    still.id = parseUuid(QStringLiteral("1B2C3D4E-5F60-4718-92A3-B4C5D6E7F809")).value();
    still.name = QStringLiteral("Harbour at Dusk");
    still.imageFilename = QStringLiteral("harbour.png");
    still.offsetX = 12.5;
    still.offsetY = -40.25;
    still.scale = 0.75;
    still.previewScale = 0.2;
    still.isFlipped = true;
    SavedPreset appearance;
    appearance.id = parseUuid(QStringLiteral("5C7E2B1A-3D4F-4A6B-8C9D-0E1F2A3B4C5D")).value();
    appearance.name = QStringLiteral("Day and Night");
    appearance.imageFilename = QStringLiteral("day.png");
    appearance.isDynamic = true;
    appearance.isAppearanceBased = true;
    appearance.timeVariants = {variant(12, 0, QStringLiteral("day.png"), QStringLiteral("Day")),
                               variant(0, 0, QStringLiteral("night.png"), QStringLiteral("Night"))};
    SavedPreset timed;
    timed.id = newUuid();
    timed.name = QStringLiteral("Four Times");
    timed.imageFilename = QStringLiteral("day.png");
    timed.isDynamic = true;
    timed.timeVariants = {variant(6, 30, QStringLiteral("day.png")), variant(12, 0, QStringLiteral("night.png")),
                          variant(18, 45, QStringLiteral("harbour.png")), variant(23, 59, QStringLiteral("day.png"))};
    timed.timeVariants[1].offsetX = -3;
    timed.timeVariants[2].isFlipped = true;
    SavedPreset rotating = timed;
    rotating.id = newUuid();
    rotating.name = QStringLiteral("Rotating");
    rotating.rotationMinutes = 30;
    SavedPreset sixteen;
    sixteen.id = newUuid();
    sixteen.name = QStringLiteral("Sixteen ✦ images");
    sixteen.imageFilename = QStringLiteral("day.png");
    sixteen.isDynamic = true;
    for (int i = 0; i < 16; ++i)
        sixteen.timeVariants.append(variant(i, i * 3, i % 2 ? QStringLiteral("night.png") : QStringLiteral("day.png")));
    return {still, appearance, timed, rotating, sixteen};
}

// A 128-byte EDID base block as displays send it: a detailed timing first,
// then display descriptors of the given tags (0xFC name, 0xFF serial, 0xFD
// range limits, 0x10 dummy), and optionally a CEA-861 extension block.
QByteArray edid(quint16 vendor, quint16 model, quint32 serial, const QList<int>& tags, const QByteArray& name,
                bool extension = false)
{
    QByteArray e(128, '\0');
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        e[i] = char(header[i]);
    e[8] = char(vendor >> 8);
    e[9] = char(vendor & 0xFF);
    e[10] = char(model & 0xFF);
    e[11] = char(model >> 8);
    for (int i = 0; i < 4; ++i)
        e[12 + i] = char((serial >> (8 * i)) & 0xFF);
    e[16] = 12;   // week
    e[17] = 31;   // year - 1990
    e[18] = 1;
    e[19] = 4;
    e[20] = char(0xB5);  // digital, 10 bits, DisplayPort
    e[21] = 60;   // cm
    e[22] = 34;
    e[23] = 120;  // gamma 2.2
    e[24] = char(0x3A);
    // A 3840x2160 at 60 Hz detailed timing.
    const unsigned char timing[18] = {0x08, 0xE8, 0x00, 0x30, 0xF2, 0x70, 0x5A, 0x80, 0xB0,
                                      0x58, 0x8A, 0x00, 0x54, 0x4F, 0x21, 0x00, 0x00, 0x1E};
    for (int i = 0; i < 18; ++i)
        e[54 + i] = char(timing[i]);
    for (int slot = 0; slot < tags.size() && slot < 3; ++slot) {
        const int d = 72 + 18 * slot;
        e[d + 3] = char(tags[slot]);
        QByteArray text;
        if (tags[slot] == 0xFC)
            text = name;
        else if (tags[slot] == 0xFF)
            text = QByteArray::number(serial);
        else if (tags[slot] == 0xFD)
            text = QByteArray("\x28\x3C\x1E\x87\x3C\x00\x0A\x20\x20\x20\x20\x20\x20", 13);
        if (tags[slot] == 0xFC || tags[slot] == 0xFF) {
            text = text.left(13);
            if (text.size() < 13)
                text += '\n';
            while (text.size() < 13)
                text += ' ';
        }
        for (int i = 0; i < text.size() && i < 13; ++i)
            e[d + 5 + i] = text[i];
    }
    e[126] = extension ? 1 : 0;
    const auto checksum = [](QByteArray& block) {
        int sum = 0;
        for (int i = 0; i < 127; ++i)
            sum += quint8(block[i]);
        block[127] = char((256 - sum % 256) % 256);
    };
    checksum(e);
    if (!extension)
        return e;
    QByteArray cea(128, '\0');
    cea[0] = 0x02;
    cea[1] = 0x03;
    cea[2] = 0x04;
    cea[3] = char(0xF0);
    checksum(cea);
    return e + cea;
}

// A settings file from values, as the store writes it (XML) or in binary form.
QByteArray settingsFile(const DefaultsValue::Dictionary& values, bool binary)
{
    const QByteArray xml = UserDefaults::encode(values);
    if (!binary)
        return xml;
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

// Binary lists that cost a check far more than their size if it does work
// for every reference or every declared object, for both readers, at the
// most the fuzzers take (-max_len of scripts/fuzz.sh): one key shared by every
// entry of a dictionary, an array of nothing but one-byte references, and an
// offset table of objects that nothing refers to.
void sharedReferenceSeeds()
{
    const struct {
        const char* name;
        QByteArray bytes;
    } shapes[] = {
        {"shared-key.bplist", testing::sharedKey(1000, 1990)},
        {"reference-array.bplist", testing::flatArray(4000)},
        {"offset-table.bplist", testing::longOffsetTable(4000)},
    };
    for (const auto& shape : shapes) {
        put(QStringLiteral("settings_plist"), QString::fromLatin1(shape.name), shape.bytes);
        put(QStringLiteral("dynamic_metadata"), QString::fromLatin1(shape.name), shape.bytes);
    }
}

QByteArray noise(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

// An archive of the entries, over blocks of `blockSize` bytes.
QByteArray archive(const QList<QPair<QString, QByteArray>>& entries, qint64 blockSize)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ArchiveWriter writer(&buffer, blockSize);
    for (const auto& [name, data] : entries)
        WallpaperArchive::writeEntry(name, data, writer);
    writer.finish();
    return bytes;
}

// One block whose frame holds a compressed chunk and then a stored one (the
// writer stores a chunk only in blocks larger than a chunk): the entries'
// bytes, the last 40 of them stored.
QByteArray mixedChunks(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray raw;
    for (const auto& [name, data] : entries) {
        ArchiveHeader header;
        header.addString("PAT", name.toUtf8());
        header.addUnsignedInteger("TYP", ArchiveHeader::regularFileType);
        header.addBlob("DAT", quint64(data.size()));
        raw += header.encode() + data;
    }
    const int split = int(raw.size()) - 40;
    QByteArray packed(LZ4_compressBound(split), '\0');
    packed.resize(LZ4_compress_default(raw.constData(), packed.data(), split, int(packed.size())));
    const auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto u64be = [](quint64 v) {
        QByteArray b(8, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    const QByteArray frame = "bv41" + u32(quint32(split)) + u32(quint32(packed.size())) + packed + "bv4-" + u32(40)
                             + raw.mid(split) + "bv4$";
    return "pbz4" + u64be(65536) + u64be(quint64(raw.size())) + u64be(quint64(frame.size())) + frame;
}

// A record far wider than any other: a preset with 100,000 members more, as a
// presets file (850 KB) and as the presets entry of an archive. A reader in
// linear time refuses it at once; one that searched the members before each
// member took over a minute, far past the fuzzers' time limit. They are larger
// than the fuzzing's input limit: scripts/fuzz.sh reads them whole first.
void wideJsonSeeds(const SavedPreset& preset, const QByteArray& png)
{
    QByteArray members;
    for (int i = 0; i < 100000; ++i)
        members += ",\"" + QByteArray::number(i, 36) + "\":0";
    const QByteArray wide = encodePresetList({preset}).chopped(2) + members + "}]";
    put(QStringLiteral("presets_json"), QStringLiteral("wide-record.json"), wide);
    put(QStringLiteral("archive_import"), QStringLiteral("wide-record.lunessawallpapers"),
        archive({{QStringLiteral("lunessa_presets.json"), wide}, {preset.imageFilename, png}}, 1024 * 1024));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT-FOLDER\n");
        return 2;
    }
    fuzz::initialize();
    g_out = QString::fromLocal8Bit(argv[1]);

    // Pictures.
    const QByteArray png = encoded(picture(16, 12), "PNG");
    put(QStringLiteral("image_decode"), QStringLiteral("small.png"), png);
    put(QStringLiteral("image_decode"), QStringLiteral("small.jpg"), encoded(picture(16, 12), "JPEG"));
    {
        HeicWriter writer;
        const QString heic = fuzz::scratch() + QStringLiteral("/small.heic");
        if (writer.addImage(picture(64, 64)) && writer.writeToFile(heic))
            put(QStringLiteral("image_decode"), QStringLiteral("small.heic"), readAll(heic));
    }

    // Presets files: empty, one of each type, all of them.
    const QList<SavedPreset> list = presets();
    put(QStringLiteral("presets_json"), QStringLiteral("empty.json"), encodePresetList({}));
    for (qsizetype i = 0; i < list.size(); ++i)
        put(QStringLiteral("presets_json"), QStringLiteral("one-%1.json").arg(i), encodePresetList({list[i]}));
    put(QStringLiteral("presets_json"), QStringLiteral("all.json"), encodePresetList(list));

    // Archives: exported ones (compressed blocks) of one and of every preset,
    // one over many small blocks, one of pictures that do not compress (stored
    // blocks), one whose block mixes compressed and stored chunks, one of
    // presets only, and an empty one.
    const QString library = fuzz::scratch() + QStringLiteral("/library");
    QDir().mkpath(library);
    for (const char* name : {"harbour.png", "day.png", "night.png"}) {
        QFile file(library + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    const QString exported = fuzz::scratch() + QStringLiteral("/seed.lunessawallpapers");
    WallpaperArchive::exportArchive(list, library, exported);
    const QByteArray every = readAll(exported);
    WallpaperArchive::exportArchive({list.first()}, library, exported);
    const QByteArray one = readAll(exported);
    const QByteArray presetsJson = encodePresetList({list[0], list[1]});
    const QList<QPair<QString, QByteArray>> entries{{QStringLiteral("lunessa_presets.json"), presetsJson},
                                                   {QStringLiteral("harbour.png"), png},
                                                   {QStringLiteral("day.png"), png},
                                                   {QStringLiteral("night.png"), png}};
    const QByteArray smallBlocks = archive(entries, 256);
    const QByteArray stored = archive({{QStringLiteral("lunessa_presets.json"), presetsJson},
                                       {QStringLiteral("harbour.png"), noise(3000, 1)},
                                       {QStringLiteral("day.png"), noise(700, 2)}},
                                      1024);
    const QByteArray presetsOnly = archive({{QStringLiteral("lunessa_presets.json"), presetsJson}}, 65536);
    const QByteArray mixed = mixedChunks({{QStringLiteral("lunessa_presets.json"), presetsJson},
                                          {QStringLiteral("harbour.png"), png}});
    const QByteArray empty = archive({}, 65536);
    for (const QString& target : {QStringLiteral("archive_reader"), QStringLiteral("archive_import")}) {
        put(target, QStringLiteral("one.lunessawallpapers"), one);
        put(target, QStringLiteral("every.lunessawallpapers"), every);
        put(target, QStringLiteral("small-blocks.lunessawallpapers"), smallBlocks);
        put(target, QStringLiteral("stored-blocks.lunessawallpapers"), stored);
        put(target, QStringLiteral("presets-only.lunessawallpapers"), presetsOnly);
        put(target, QStringLiteral("mixed-chunks.lunessawallpapers"), mixed);
        put(target, QStringLiteral("empty.lunessawallpapers"), empty);
    }

    wideJsonSeeds(list.first(), png);

    // Settings files as the application keeps them, each as XML and binary.
    DefaultsValue::Dictionary small{{QStringLiteral("hasCompletedWizard"), DefaultsValue(true)},
                                    {QStringLiteral("bezelGap"), DefaultsValue(12.5)}};
    DefaultsValue::Dictionary full = small;
    full.insert(QStringLiteral("activePresetId"), DefaultsValue(QStringLiteral("5C7E2B1A-3D4F-4A6B-8C9D-0E1F2A3B4C5D")));
    full.insert(QStringLiteral("showsMenuBarExtra"), DefaultsValue(false));
    full.insert(QStringLiteral("switchesWithDisplays"), DefaultsValue(true));
    full.insert(QStringLiteral("bezelWidths"),
                DefaultsValue(DefaultsValue::Dictionary{
                    {QStringLiteral("4242"), DefaultsValue(DefaultsValue::Dictionary{
                                                 {QStringLiteral("horizontal"), DefaultsValue(8.0)},
                                                 {QStringLiteral("vertical"), DefaultsValue(qint64(6))}})},
                    {QStringLiteral("17"), DefaultsValue(DefaultsValue::Dictionary{
                                               {QStringLiteral("horizontal"), DefaultsValue(-1.5)},
                                               {QStringLiteral("vertical"), DefaultsValue(0.5)}})}}));
    full.insert(QStringLiteral("displayDiagonals"),
                DefaultsValue(DefaultsValue::Dictionary{{QStringLiteral("4268-41001-1234"), DefaultsValue(27.0)}}));
    full.insert(QStringLiteral("displaySetupAssignments"),
                DefaultsValue(QByteArray(R"({"4242,17":"5C7E2B1A-3D4F-4A6B-8C9D-0E1F2A3B4C5D"})")));
    full.insert(QStringLiteral("order"),
                DefaultsValue(DefaultsValue::Array{DefaultsValue(qint64(4242)), DefaultsValue(qint64(-7)),
                                                   DefaultsValue(QStringLiteral("text")),
                                                   DefaultsValue(QByteArray("\x01\x02\x03", 3))}));
    for (const bool binary : {false, true}) {
        const QString suffix = binary ? QStringLiteral(".bplist") : QStringLiteral(".plist");
        put(QStringLiteral("settings_plist"), QStringLiteral("empty") + suffix, settingsFile({}, binary));
        put(QStringLiteral("settings_plist"), QStringLiteral("small") + suffix, settingsFile(small, binary));
        put(QStringLiteral("settings_plist"), QStringLiteral("full") + suffix, settingsFile(full, binary));
    }

    // Dynamic metadata: solar, time-based (a few and 96 turns), light/dark,
    // and each on its own.
    DynamicMetadata metadata;
    metadata.solarItems = std::vector<SolarItem>{{-10.5, 90, 0}, {45, 180, 1}};
    metadata.timeItems = std::vector<TimeBasedItem>{{0.25, 0}, {0.75, 1}};
    metadata.appearance = AppearanceInfo{1, 0};
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("solar.bplist"), encodeBinaryPropertyList(metadata));
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("appearance.bplist"),
        encodeBinaryPropertyList(AppearanceInfo{0, 1}));
    DynamicMetadata timeOnly;
    timeOnly.timeItems = std::vector<TimeBasedItem>{{0.0, 0}, {1.0 / 3.0, 1}, {0.5, 2}, {0.9, 3}};
    timeOnly.appearance = AppearanceInfo{2, 0};
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("time.bplist"), encodeBinaryPropertyList(timeOnly));
    std::vector<TimeBasedItem> turns;
    for (int k = 0; k < 96; ++k)
        turns.push_back({k * 15 / 1440.0, k % 4});
    DynamicMetadata rotating;
    rotating.timeItems = turns;
    rotating.appearance = AppearanceInfo{3, 1};
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("turns.bplist"), encodeBinaryPropertyList(rotating));
    DynamicMetadata solarOnly;
    solarOnly.solarItems = std::vector<SolarItem>{{-90, 0, 0}, {0, 359.5, 1}, {90, 180, 2}};
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("solar-only.bplist"), encodeBinaryPropertyList(solarOnly));

    // Binary lists small in the file and costly to read, for both readers:
    // one data object and one text referred to 2,000 times, a flat array, and
    // a ladder of shared arrays deeper than the bound.
    const struct {
        const char* name;
        QByteArray bytes;
    } costly[] = {
        {"shared-data.bplist", testing::sharedBlob(0x4, 1900, 2000)},
        {"shared-text.bplist", testing::sharedBlob(0x5, 1900, 2000)},
        {"flat-array.bplist", testing::flatArray(2000)},
        {"ladder.bplist", testing::ladder(200, 60)},
    };
    for (const auto& c : costly) {
        put(QStringLiteral("settings_plist"), QString::fromLatin1(c.name), c.bytes);
        put(QStringLiteral("dynamic_metadata"), QString::fromLatin1(c.name), c.bytes);
    }
    sharedReferenceSeeds();

    // EDIDs: the name in the second and third descriptor, serial strings
    // and range limits, no name, and a block with its extension.
    put(QStringLiteral("edid"), QStringLiteral("name-second"), edid(0x10AC, 0xA0C2, 0x4C4A3431, {0xFC, 0xFF, 0xFD}, "DELL U2720Q"));
    put(QStringLiteral("edid"), QStringLiteral("name-third"), edid(0x4C2D, 0x0F47, 0x01000E00, {0xFD, 0xFC, 0xFF}, "LU28R55"));
    put(QStringLiteral("edid"), QStringLiteral("serial-only"), edid(0x1E6D, 0x5B09, 0, {0xFD, 0xFF, 0x10}, {}));
    put(QStringLiteral("edid"), QStringLiteral("no-name"), edid(0x30AE, 0x61A8, 7, {0x10, 0x10, 0x10}, {}));
    put(QStringLiteral("edid"), QStringLiteral("extension"), edid(0x05E3, 0x2790, 321, {0xFF, 0xFC, 0xFD}, "27G2G4", true));

    // Update feeds.
    put(QStringLiteral("update_feed"), QStringLiteral("feed.json"),
        R"({"version":"1.10.2","downloadPage":"https://example.org/get"})");
    put(QStringLiteral("update_feed"), QStringLiteral("short.json"),
        R"({"version":"2","downloadPage":"https://lunessa.example/download?from=1.0#latest"})");
    put(QStringLiteral("update_feed"), QStringLiteral("more.json"),
        R"({"downloadPage":"https://example.org:8443/a/b","version":"0.9.1","notes":["x",1,null,true],"size":12.5})");
    return 0;
}
