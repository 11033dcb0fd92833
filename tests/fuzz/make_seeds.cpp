// Writes the seed corpora of the fuzz targets from files the project itself
// writes (an exported archive, a presets file, a settings file, dynamic
// metadata, pictures) into the folder given as the only argument. The seeds
// are committed; run this again when a format changes.
#include "FuzzSupport.h"

#include "engine/DynamicMetadata.h"
#include "model/PresetJson.h"
#include "model/WallpaperArchive.h"
#include "platform/HeicWriter.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>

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

QList<SavedPreset> presets()
{
    SavedPreset still;
    still.id = parseUuid(QStringLiteral("1B2C3D4E-5F60-4718-92A3-B4C5D6E7F809")).value();
    still.name = QStringLiteral("Harbour at Dusk");
    still.imageFilename = QStringLiteral("harbour.png");
    still.offsetX = 12.5;
    still.scale = 0.75;
    SavedPreset dynamic;
    dynamic.id = parseUuid(QStringLiteral("5C7E2B1A-3D4F-4A6B-8C9D-0E1F2A3B4C5D")).value();
    dynamic.name = QStringLiteral("Day and Night");
    dynamic.imageFilename = QStringLiteral("day.png");
    dynamic.isDynamic = true;
    dynamic.isAppearanceBased = true;
    for (int i = 0; i < 2; ++i) {
        TimeVariant v;
        v.id = newUuid();
        v.name = i == 0 ? QStringLiteral("Day") : QStringLiteral("Night");
        v.imageFilename = i == 0 ? QStringLiteral("day.png") : QStringLiteral("night.png");
        v.hour = i == 0 ? 12 : 0;
        dynamic.timeVariants.append(v);
    }
    return {still, dynamic};
}

QByteArray edid()
{
    QByteArray e(128, '\0');
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        e[i] = char(header[i]);
    e[8] = 0x10;
    e[9] = char(0xAC);
    e[10] = 0x42;
    e[12] = 0x07;
    e[18] = 1;
    e[19] = 4;
    e[72 + 3] = char(0xFC);
    const QByteArray name = "Studio 27\n   ";
    for (int i = 0; i < 13; ++i)
        e[72 + 5 + i] = name[i];
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(e[i]);
    e[127] = char((256 - sum % 256) % 256);
    return e;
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

    // Presets file and archive.
    const QList<SavedPreset> list = presets();
    put(QStringLiteral("presets_json"), QStringLiteral("presets.json"), encodePresetList(list));
    put(QStringLiteral("presets_json"), QStringLiteral("one.json"), encodePresetList({list.first()}));
    const QString library = fuzz::scratch() + QStringLiteral("/library");
    QDir().mkpath(library);
    for (const char* name : {"harbour.png", "day.png", "night.png"}) {
        QFile file(library + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    const QString archive = fuzz::scratch() + QStringLiteral("/seed.lunessawallpapers");
    WallpaperArchive::exportArchive(list, library, archive);
    put(QStringLiteral("archive_reader"), QStringLiteral("two.lunessawallpapers"), readAll(archive));
    put(QStringLiteral("archive_import"), QStringLiteral("two.lunessawallpapers"), readAll(archive));
    WallpaperArchive::exportArchive({list.first()}, library, archive);
    put(QStringLiteral("archive_import"), QStringLiteral("one.lunessawallpapers"), readAll(archive));

    // Settings file.
    {
        const QString path = fuzz::scratch() + QStringLiteral("/settings.plist");
        UserDefaults defaults(path);
        defaults.set(QStringLiteral("activePresetId"), DefaultsValue(QStringLiteral("5C7E2B1A-3D4F-4A6B-8C9D-0E1F2A3B4C5D")));
        defaults.set(QStringLiteral("showsMenuBarExtra"), DefaultsValue(true));
        defaults.set(QStringLiteral("bezelWidth"), DefaultsValue(12.5));
        defaults.set(QStringLiteral("displayOrder"), DefaultsValue(DefaultsValue::Array{DefaultsValue(qint64(4242)), DefaultsValue(-7)}));
        defaults.set(QStringLiteral("records"),
                     DefaultsValue(DefaultsValue::Dictionary{{QStringLiteral("data"), DefaultsValue(QByteArray("\x01\x02\x03", 3))}}));
        put(QStringLiteral("settings_plist"), QStringLiteral("settings.plist"), readAll(path));
    }

    // Dynamic metadata.
    DynamicMetadata metadata;
    metadata.solarItems = std::vector<SolarItem>{{-10.5, 90, 0}, {45, 180, 1}};
    metadata.timeItems = std::vector<TimeBasedItem>{{0.25, 0}, {0.75, 1}};
    metadata.appearance = AppearanceInfo{1, 0};
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("solar.bplist"), encodeBinaryPropertyList(metadata));
    put(QStringLiteral("dynamic_metadata"), QStringLiteral("appearance.bplist"),
        encodeBinaryPropertyList(AppearanceInfo{0, 1}));

    // Display records: status, enabled, EDID.
    put(QStringLiteral("display_records"), QStringLiteral("connected"), "connected\n\xff" "enabled\n\xff" + edid());
    put(QStringLiteral("display_records"), QStringLiteral("edid"), edid());

    // Update feed.
    put(QStringLiteral("update_feed"), QStringLiteral("feed.json"),
        R"({"version":"1.10.2","downloadPage":"https://example.org/get"})");
    return 0;
}
