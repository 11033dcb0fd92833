// The presets list never grows past what the next start reads: every write of
// it is refused at the bound with nothing changed, and the largest libraries
// we promise room for are written, read back, exported and imported whole.

#include "WallpaperEngineFixture.h"

#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "model/WallpaperArchive.h"
#include "platform/formats/Uuid.h"

#include <QDirIterator>
#include <QFile>

#include <functional>
#include <iostream>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

QString utf8Cut(const QString& text, qsizetype bytes)
{
    QString out = text;
    while (out.toUtf8().size() > bytes)
        out.chop(1);
    return out;
}

// A stored file name of exactly 255 bytes, different for each slot.
QString longFileName(int slot)
{
    const QString prefix
        = uuidString(QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(slot, 12, 10, QLatin1Char('0'))));
    QString name = prefix + QStringLiteral("_") + QString(255, QLatin1Char('p'));
    name = utf8Cut(name, 255 - 4) + QStringLiteral(".png");
    return name;
}

QString longName(QChar fill)
{
    return QString(200, fill);
}

// Numbers as a user's drags leave them: every digit a double holds.
constexpr double kOffset = -1234.5678901234567;
constexpr double kScale = 0.37481234567890123;

SavedPreset longStatic(int i)
{
    SavedPreset p;
    p.id = newUuid();
    p.name = longName(QChar(u'a' + i % 26));
    p.imageFilename = longFileName(99);
    p.offsetX = kOffset;
    p.offsetY = kOffset;
    p.scale = kScale;
    p.previewScale = kScale;
    return p;
}

SavedPreset longSixteen(int i)
{
    SavedPreset p = longStatic(i);
    p.isDynamic = true;
    for (int v = 0; v < 16; ++v) {
        TimeVariant variant;
        variant.id = newUuid();
        variant.imageFilename = longFileName(v);
        variant.name = longName(QChar(u'A' + v));
        variant.hour = 23;
        variant.minute = 59;
        variant.offsetX = kOffset;
        variant.offsetY = kOffset;
        variant.scale = kScale;
        variant.previewScale = kScale;
        p.timeVariants.append(variant);
    }
    p.imageFilename = p.timeVariants.first().imageFilename;
    return p;
}

// Every file and folder under the library, with its size: what a refused
// write must leave as it was.
QStringList libraryListing(const QString& folder)
{
    QStringList listing;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        listing.append(it.filePath().mid(folder.size()) + QLatin1Char(' ') + QString::number(it.fileInfo().size()));
    }
    listing.sort();
    return listing;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PresetListBoundTest : public WallpaperEngineTest {
protected:
    // A list whose presets file lies a few bytes under the bound: two small
    // wallpapers with pictures in the library (one static, one of one
    // picture), then sixteen-picture ones with very long names, the last name
    // grown to fill the room.
    static const QList<SavedPreset>& fullList()
    {
        static const QList<SavedPreset> list = [] {
            QList<SavedPreset> presets;
            SavedPreset small;
            small.id = newUuid();
            small.name = QStringLiteral("Small");
            small.imageFilename = QStringLiteral("small.png");
            small.scale = 1;
            small.previewScale = 1;
            presets.append(small);
            SavedPreset timed = small;
            timed.id = newUuid();
            timed.name = QStringLiteral("Timed");
            timed.isDynamic = true;
            TimeVariant variant;
            variant.id = newUuid();
            variant.imageFilename = QStringLiteral("timed.png");
            variant.scale = 1;
            variant.previewScale = 1;
            timed.timeVariants = {variant};
            timed.imageFilename = variant.imageFilename;
            presets.append(timed);

            // Few records of long names: the size is what counts here, and
            // each value read or written costs time under the sanitizers.
            for (int i = 0; encodePresetList(presets).size() < maxPresetListBytes - (qint64(2) << 20); ++i) {
                SavedPreset large = longSixteen(i);
                large.name = QString(1 << 20, QLatin1Char('n'));
                presets.append(large);
            }
            // The last wallpaper's name takes all the room but kSlack bytes.
            presets.last().name
                += QString((maxPresetListBytes - kSlack) - encodePresetList(presets).size(), QLatin1Char('z'));
            return presets;
        }();
        return list;
    }
    static constexpr qint64 kSlack = 5;

    void SetUp() override
    {
        WallpaperEngineTest::SetUp();
        const QByteArray bytes = encodePresetList(fullList());
        ASSERT_EQ(bytes.size(), maxPresetListBytes - kSlack);
        writeFile(libraryFile(QLatin1String(kPresetsFileName)), bytes);
        libraryImage(QStringLiteral("small.png"), Qt::red);
        libraryImage(QStringLiteral("timed.png"), Qt::green);
    }

    // An archive of two small wallpapers, made in a folder of its own.
    QString twoWallpaperArchive()
    {
        const QString folder = dir.filePath(QStringLiteral("other"));
        QDir().mkpath(folder);
        QList<SavedPreset> presets;
        for (const char* name : {"One", "Two"}) {
            SavedPreset p;
            p.id = newUuid();
            p.name = QString::fromLatin1(name);
            p.imageFilename = p.name + QStringLiteral(".png");
            p.scale = 1;
            p.previewScale = 1;
            EXPECT_TRUE(solidImage(Qt::blue).save(QDir(folder).filePath(p.imageFilename)));
            presets.append(p);
        }
        QString archive = dir.filePath(QStringLiteral("two.lunessawallpapers"));
        WallpaperArchive::exportArchive(presets, folder, archive);
        return archive;
    }

    // An earlier library of two wallpapers with their pictures.
    QString earlierLibrary()
    {
        QString folder = dir.filePath(QStringLiteral("earlier"));
        QDir().mkpath(folder);
        QList<SavedPreset> presets;
        for (const char* name : {"Earlier one", "Earlier two"}) {
            SavedPreset p;
            p.id = newUuid();
            p.name = QString::fromLatin1(name);
            p.imageFilename = p.name + QStringLiteral(".png");
            p.scale = 1;
            p.previewScale = 1;
            EXPECT_TRUE(solidImage(Qt::yellow).save(QDir(folder).filePath(p.imageFilename)));
            presets.append(p);
        }
        PresetStore(folder).save(presets);
        return folder;
    }
};

TEST_F(PresetListBoundTest, EveryWriteAtTheBoundIsRefusedWithNothingChanged)
{
    struct Case {
        const char* what;
        std::function<bool(WallpaperManager&)> act;
        QString sentence;
    };
    const QString full = QStringLiteral(" couldn't be added because your library is full.");
    const Case cases[] = {
        {"a new static wallpaper",
            [this](WallpaperManager& e) {
                const QString source = sourceImage(QStringLiteral("new.png"), Qt::cyan);
                return QCoro::waitFor(e.savePreset(QStringLiteral("New"), source, false, 0, 0, 1, 1)).has_value();
            },
            QStringLiteral("“New”") + full},
        {"a new sixteen-picture wallpaper",
            [this](WallpaperManager& e) {
                const QString source = sourceImage(QStringLiteral("new.png"), Qt::cyan);
                QStringList paths;
                QList<int> hours;
                for (int i = 0; i < 16; ++i) {
                    paths.append(source);
                    hours.append(i);
                }
                return !QCoro::waitFor(
                    e.saveDynamicPreset(QStringLiteral("New"), paths, hours, {}, {}, 1, {}, {}, false, std::nullopt))
                            .isNull();
            },
            QStringLiteral("“New”") + full},
        {"an edit that adds a picture",
            [this](WallpaperManager& e) {
                SavedPreset edited = e.presets()[1];
                const QString source = sourceImage(QStringLiteral("a-longer-replacement-picture.png"), Qt::cyan);
                return QCoro::waitFor(e.updatePreset(edited, {source})).has_value();
            },
            QStringLiteral("The changes to “Timed” couldn't be saved because your library is full.")},
        {"a duplicate",
            [](WallpaperManager& e) {
                SavedPreset copy = e.presets()[0];
                copy.id = newUuid();
                copy.name = QStringLiteral("Small copy");
                e.setPresets(e.presets() + QList<SavedPreset>{copy});
                return e.writePresets();
            },
            QStringLiteral("“Small copy”") + full},
        {"a rename ten characters longer",
            [](WallpaperManager& e) {
                QList<SavedPreset> presets = e.presets();
                presets[0].name += QStringLiteral("0123456789");
                e.setPresets(presets);
                return e.writePresets();
            },
            QStringLiteral("“Small” couldn't be renamed because your library is full.")},
        {"an archive import",
            [this](
                WallpaperManager& e) { return QCoro::waitFor(e.importWallpapers(twoWallpaperArchive())).has_value(); },
            QStringLiteral("2 wallpapers") + full},
        {"the earlier library merged",
            [this](WallpaperManager& e) { return QCoro::waitFor(e.importLegacyLibrary(earlierLibrary())).has_value(); },
            QStringLiteral("2 wallpapers") + full},
    };

    const QString presetsFile = libraryFile(QLatin1String(kPresetsFileName));
    const QByteArray before = readAll(presetsFile);
    const QStringList listing = libraryListing(library());
    // One engine for all: each refusal must leave it as it was.
    auto engine = makeEngine();
    ASSERT_EQ(engine->presets().size(), fullList().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.act(*engine));
        EXPECT_EQ(engine->lastError(), c.sentence);
        EXPECT_TRUE(engine->presets() == fullList());
        EXPECT_EQ(readAll(presetsFile), before);
        EXPECT_EQ(libraryListing(library()), listing);
    }
    engine.reset();
    const std::optional<PresetStore::Loaded> next = PresetStore(library()).load();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->presets == fullList());
}

TEST_F(PresetListBoundTest, AnOlderFileThatWouldGrowPastTheBoundLoadsAsItStands)
{
    // Records without the light/dark key, filling the bound to the byte:
    // written again, each would gain the key and the list would pass it.
    const auto olderForm = [](const QList<SavedPreset>& presets) {
        Json array = Json::array();
        for (const SavedPreset& preset : presets) {
            Json record = preset.toJson();
            record.erase("isAppearanceBased");
            array.push_back(std::move(record));
        }
        return json::dump(array);
    };
    QList<SavedPreset> list = fullList();
    list.append(longStatic(0));
    list.last().name += QString(maxPresetListBytes - olderForm(list).size(), QLatin1Char('o'));
    const QByteArray older = olderForm(list);
    ASSERT_EQ(older.size(), maxPresetListBytes);
    EXPECT_THROW(encodePresetList(list), PresetListTooLarge);

    const QString presetsFile = libraryFile(QLatin1String(kPresetsFileName));
    writeFile(presetsFile, older);

    auto engine = makeEngine();
    EXPECT_EQ(engine->presets().size(), list.size());
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(readAll(presetsFile), older);
    engine.reset();
    auto again = makeEngine();
    EXPECT_EQ(again->presets().size(), list.size()) << "not moved aside";
}

// The largest libraries we promise room for fit together: 10,000 static
// wallpapers and 2,000 of sixteen pictures, every name and label 200
// characters and every file name 255 bytes (a compact array takes its
// records' bytes, a comma between each two and the brackets). And a list at
// the bound is written, read by the next start, exported, and imported whole
// into an empty library.
TEST_F(PresetListBoundTest, TheLargestLibrariesFitAndAListAtTheBoundRoundTripsWhole)
{
    const qint64 staticRecord = encodePresetList({longStatic(0)}).size() - 2;
    const qint64 sixteenRecord = encodePresetList({longSixteen(0)}).size() - 2;
    const qint64 largest = 2 + 10000 * (staticRecord + 1) + 2000 * (sixteenRecord + 1) - 1;
    std::cout << "record bytes: static " << staticRecord << ", sixteen pictures " << sixteenRecord
              << "; both libraries " << largest << " of " << maxPresetListBytes << '\n';
    EXPECT_LE(largest, maxPresetListBytes);

    // The pictures the list names.
    for (int slot = 0; slot < 16; ++slot)
        libraryImage(longFileName(slot), Qt::darkMagenta, {4, 4});
    const QString presetsFile = libraryFile(QLatin1String(kPresetsFileName));
    QFile::remove(presetsFile);
    auto engine = makeEngine();
    engine->setPresets(fullList());
    ASSERT_TRUE(engine->writePresets());
    engine.reset();

    auto next = makeEngine();
    ASSERT_TRUE(next->presets() == fullList());
    const QString archive = dir.filePath(QStringLiteral("all.lunessawallpapers"));
    ASSERT_TRUE(QCoro::waitFor(next->exportPresets(fullList(), archive)));
    next.reset();

    const QString empty = dir.filePath(QStringLiteral("empty"));
    WallpaperManager importer(services(), PresetStore(empty));
    EXPECT_EQ(QCoro::waitFor(importer.importWallpapers(archive)),
        QStringLiteral("Imported %1 wallpapers.").arg(fullList().size()));
    EXPECT_TRUE(importer.presets() == fullList());
    EXPECT_EQ(readAll(QDir(empty).filePath(QLatin1String(kPresetsFileName))), readAll(presetsFile));
}

} // namespace
