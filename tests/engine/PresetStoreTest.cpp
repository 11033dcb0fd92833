#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "model/PresetStore.h"
#include "platform/formats/Uuid.h"

#include "support/LinearTime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace lunessa;

namespace {

const QByteArray kOldRecord =
    R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"Old","imageFilename":"a.png","offsetX":1,"offsetY":2,)"
    R"("scale":0.5,"previewScale":0.25,"isFlipped":false})";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

SavedPreset staticPreset(const QString& name)
{
    SavedPreset p;
    p.id = newUuid();
    p.name = name;
    p.imageFilename = name + QStringLiteral(".png");
    p.scale = 0.75;
    p.previewScale = 0.2;
    return p;
}

class PresetStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PresetStore store{dir.path()};
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(PresetStoreTest, NoFileGivesNothingAndCreatesNothing)
{
    EXPECT_FALSE(store.load().has_value());
    EXPECT_TRUE(entries().isEmpty());

    writeFile(store.filePath(), "[]");
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->presets.isEmpty());
    EXPECT_FALSE(loaded->needsRewrite);
}

TEST_F(PresetStoreTest, OlderFormIsRewrittenOnceWithTheLightDarkKey)
{
    // Pretty-printed, no record carrying the key.
    writeFile(store.filePath(), "[\n  " + kOldRecord + ",\n  " + QByteArray(kOldRecord).replace("E621E1F8", "A621E1F8") + "\n]\n");
    auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->presets.size(), 2);
    EXPECT_TRUE(loaded->needsRewrite);
    EXPECT_EQ(loaded->presets[0].name, QStringLiteral("Old"));

    store.save(loaded->presets);
    const QByteArray written = readFile(store.filePath());
    EXPECT_FALSE(written.contains('\n')); // compact
    EXPECT_TRUE(written.contains("\"isAppearanceBased\""));
    loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->needsRewrite);
    EXPECT_EQ(loaded->presets.size(), 2);

    // One record with the key is enough for the file to count as current.
    writeFile(store.filePath(), "[" + kOldRecord + "," +
                                    QByteArray(kOldRecord).replace("}", ",\"isAppearanceBased\":false}") + "]");
    EXPECT_FALSE(store.load()->needsRewrite);
}

TEST_F(PresetStoreTest, UndecodableFilesAreMovedAsideWithoutReplacingEarlierBackups)
{
    const QList<QByteArray> contents = {
        "[" + kOldRecord.left(40),                              // truncated
        "this is not JSON",                                     // not JSON
        "[" + QByteArray(kOldRecord).replace("\"name\":\"Old\",", "") + "]", // a required key missing
    };
    for (int i = 0; i < contents.size(); ++i) {
        writeFile(store.filePath(), contents[i]);
        try {
            store.load();
            FAIL() << "content " << i << " loaded";
        } catch (const PresetStore::LoadError& error) {
            const QString expected = PresetStore::backupFileName(i + 1);
            EXPECT_EQ(error.backupName(), expected);
            EXPECT_EQ(error.backupPath(), file(expected));
            EXPECT_TRUE(error.description().endsWith(expected + QLatin1Char('.'))) << error.description().toStdString();
            EXPECT_FALSE(error.underlying().isEmpty());
        }
        EXPECT_FALSE(QFile::exists(store.filePath()));
        // Every backup made so far still holds its own bytes.
        for (int k = 0; k <= i; ++k)
            EXPECT_EQ(readFile(file(PresetStore::backupFileName(k + 1))), contents[k]) << k;
    }
    EXPECT_EQ(PresetStore::backupFileName(1), QStringLiteral("lunessa_presets.json.bak"));
    EXPECT_EQ(PresetStore::backupFileName(3), QStringLiteral("lunessa_presets.json.bak.3"));
    // After the move there is no presets file: a load gives nothing.
    EXPECT_FALSE(store.load().has_value());
}

// A file whose record has 60,000 members more is moved aside like any file
// that does not decode, in no more time than a file of the same size whose
// record has a long array loads. (Each member was placed by a search through
// the members before it: 4.3 s.)
TEST_F(PresetStoreTest, AWideRecordIsMovedAsideInLinearTime)
{
    using lunessa::test::threadCpuMs;
    const QByteArray opening = "[" + kOldRecord.chopped(1) + ",";
    const QByteArray wide = opening + lunessa::test::wideMembers(60000) + "}]";
    const QByteArray control = opening + "\"x\":[" + lunessa::test::sameSizeItems(60000) + "]}]";
    // The least CPU time of a few loads of the bytes, and the last outcome.
    const auto load = [&](const QByteArray& bytes, QString* outcome) {
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            writeFile(store.filePath(), bytes);
            const double start = threadCpuMs();
            try {
                *outcome = QString::number(store.load()->presets.size());
            } catch (const PresetStore::LoadError& e) {
                *outcome = e.underlying();
            }
            best = std::min(best, threadCpuMs() - start);
        }
        return best;
    };
    QString wideOutcome;
    QString controlOutcome;
    const double wideMs = load(wide, &wideOutcome);
    const double controlMs = load(control, &controlOutcome);
    EXPECT_EQ(wideOutcome, QStringLiteral("an object has more than %1 members").arg(json::maxObjectMembers));
    EXPECT_EQ(controlOutcome, QStringLiteral("1"));
    EXPECT_LT(wideMs, 2 * controlMs + 20) << "members " << wideMs << " ms, array " << controlMs << " ms";
    EXPECT_EQ(readFile(file(PresetStore::backupFileName(3))), wide);
}

// A file larger than the bound is moved aside unread, like a file that does
// not decode; one of exactly the bound loads.
TEST_F(PresetStoreTest, AFileOverTheSizeBoundIsMovedAside)
{
    const QByteArray atBound = "[" + QByteArray(maxPresetListBytes - 2, ' ') + "]";
    writeFile(store.filePath(), atBound);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->presets.isEmpty());

    const QByteArray over = atBound + " ";
    writeFile(store.filePath(), over);
    try {
        store.load();
        FAIL() << "loaded";
    } catch (const PresetStore::LoadError& error) {
        EXPECT_EQ(error.backupName(), PresetStore::backupFileName(1));
        EXPECT_EQ(
            error.underlying(), QStringLiteral("the presets are larger than %1 MiB").arg(maxPresetListBytes >> 20));
    }
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_EQ(readFile(file(PresetStore::backupFileName(1))), over);
}

TEST_F(PresetStoreTest, AFileThatCannotBeReadStaysAndIsNotBackedUp)
{
    // Something that exists under the name but cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(kPresetsFileName)));
    EXPECT_THROW(store.load(), PresetStore::FileError);
    EXPECT_EQ(entries(), QStringList{QLatin1String(kPresetsFileName)});
}

TEST_F(PresetStoreTest, SaveIsAllOrNothing)
{
    const QList<SavedPreset> first = {staticPreset(QStringLiteral("One")), staticPreset(QStringLiteral("Two"))};
    store.save(first);
    EXPECT_EQ(entries(), QStringList{QLatin1String(kPresetsFileName)}); // no temporary file left behind
    EXPECT_EQ(store.load()->presets, first);
    const QByteArray before = readFile(store.filePath());

    QList<SavedPreset> bad = first;
    bad[1].scale = std::numeric_limits<double>::infinity();
    EXPECT_THROW(store.save(bad), PresetStore::FileError);
    EXPECT_EQ(readFile(store.filePath()), before);
    EXPECT_EQ(entries(), QStringList{QLatin1String(kPresetsFileName)});

    // A missing folder is not created.
    const PresetStore missing(QDir(dir.path()).filePath(QStringLiteral("nope/deeper")));
    EXPECT_THROW(missing.save(first), PresetStore::FileError);
    EXPECT_FALSE(QFileInfo::exists(missing.directory()));
}

TEST(PresetStoreNames, EveryBackupNameIsReservedInTheLibrary)
{
    for (int n = 1; n <= 12; ++n) {
        const QString name = PresetStore::backupFileName(n);
        EXPECT_FALSE(isSafeLibraryFileName(name)) << name.toStdString();
        EXPECT_FALSE(isSafeLibraryFileName(name.toUpper())) << name.toStdString();
        EXPECT_FALSE(libraryFilePath(QStringLiteral("/lib"), name).has_value());
    }
    // The temporary file of an atomic save is named after the file as well.
    EXPECT_FALSE(isSafeLibraryFileName(QStringLiteral("lunessa_presets.json.Ab12Cd")));
    EXPECT_TRUE(isSafeLibraryFileName(QStringLiteral("lunessa_presets.png")));
}

} // namespace
