/*
 * Checks how presets and their pictures travel through an archive file: exported from one folder,
 * read back, and imported into another. Archives come from three sources: the exporter itself, the
 * local writer helper for contents the exporter would not produce, and hand-built bytes or an
 * outside tool for the format. After a call the tests look at the returned presets and counts or
 * the error, and also at which files are on disk, since a refused or failed operation must leave
 * nothing behind. Several tests lower process limits on file size or address space to force write
 * errors and to prove that declared sizes are not allocated.
 */
#include "model/WallpaperArchive.h"

#include "model/PlacementLimits.h"
#include "model/PresetJson.h"
#include "platform/formats/ArchiveFormatError.h"
#include "platform/formats/ArchiveWriter.h"
#include "platform/formats/Lz4BlockStreamWriter.h"
#include "platform/formats/Uuid.h"

#include "support/ArchiveTestSupport.h"
#include "support/LinearTime.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace lunessa;
using namespace lunessa::test;
using WallpaperArchive::ArchiveError;

namespace {

// Typed as 64 bits so that products with it are too; the size tests add up to 8 GiB, which does
// not fit an int.
constexpr qint64 MiB = qint64(1024) * 1024;

// Each call makes a new id, so two presets with equal arguments still differ. Tests that compare
// an imported preset must therefore keep the object they exported. The placement values are plain
// finite numbers that an import is expected to hand back unchanged.
SavedPreset staticPreset(const QString& name, const QString& image)
{
    SavedPreset p;
    p.id = newUuid();
    p.name = name;
    p.imageFilename = image;
    p.offsetX = 12.5;
    p.offsetY = -3;
    p.scale = 0.75;
    p.previewScale = 0.2;
    return p;
}

// The scales differ from those in staticPreset, so a mix-up between a preset's own placement and
// that of a variant would show in a comparison.
TimeVariant variant(const QString& image, int hour)
{
    TimeVariant v;
    v.id = newUuid();
    v.imageFilename = image;
    v.hour = hour;
    v.scale = 1.5;
    v.previewScale = 0.25;
    return v;
}

// The preset's own picture is the first of the list, or an empty name if the list is empty.
// Variants start six hours apart (0, 6, 12, 18), so more than four images would give an hour of 24
// or beyond.
SavedPreset dynamicPreset(const QString& name, const QStringList& images)
{
    SavedPreset p = staticPreset(name, images.value(0));
    p.isDynamic = true;
    for (qsizetype i = 0; i < images.size(); ++i)
        p.timeVariants.append(variant(images[i], int(i * 6)));
    return p;
}

// A small picture file followed by `tail` (readers stop at the picture's end),
// so that entries with different bytes are all readable pictures.
QByteArray picture(const QByteArray& tail = {})
{
    // Encoded once per run, so that every call starts with the same bytes and pictures differ only
    // by their tail.
    static const QByteArray png = [] {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png + tail;
}

// The names of the files in a folder, sorted, joined by ", ".
std::string filesIn(const QString& folder)
{
    // Hidden files are included so that a temporary file left behind under a dot name is noticed.
    // Subfolders are not listed, and a folder that does not exist gives an empty string.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).join(QStringLiteral(", ")).toStdString();
}

// Writes an archive with our own writer from (name, bytes) entries, in order.
void writeArchive(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    // Presets and pictures are not checked against each other here, so a test can pair a preset
    // list with entries that do not match it. A failed ASSERT only leaves this helper; the calling
    // test goes on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ArchiveWriter writer(&file);
    for (const auto& [name, data] : entries)
        WallpaperArchive::writeEntry(name, data, writer);
    writer.finish();
}

// Runs `body` while files may not grow past `limit` bytes: writes beyond it
// fail (EFBIG) instead of raising SIGXFSZ.
void withFileSizeCap(qint64 limit, const std::function<void()>& body)
{
    // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit is
    // lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit capped = saved;
    // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
    // limit, which is what makes restoring it possible.
    capped.rlim_cur = rlim_t(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    try {
        body();
    } catch (...) {
        // The limit holds for the whole process, so it has to be lifted on this path too;
        // otherwise later tests would fail on their own files.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        throw;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}

// Returns nothing when the body finishes normally, so comparing the result with an expected error
// also fails if no error came. Exceptions of other types are not caught here and fail the calling
// test.
template <typename F>
std::optional<ArchiveError> archiveErrorOf(F&& body)
{
    try {
        body();
    } catch (const ArchiveError& error) {
        return error;
    }
    return std::nullopt;
}

// Gives each test its own temporary folder. The library and the other folder are only paths until
// something creates them, so a test can check that a refused import did not even make the library.
// Both lie directly in the temporary folder, so a name such as "../x.png" would land beside them,
// where the tests can look.
class WallpaperArchiveTest : public ::testing::Test {
protected:
    QString library() const { return m_dir.filePath(QStringLiteral("library")); }
    QString other() const { return m_dir.filePath(QStringLiteral("other")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Creates the folder when needed, so calling this is also how a test makes the library exist
    // beforehand.
    void putImage(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder);
        ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + name, bytes));
    }

    // Deletes the folder and all it holds when the fixture is destroyed at the end of the test.
    QTemporaryDir m_dir;
};

} // namespace

// Covers the export path twice: the outside tool shows the order of the entries, and our own
// reader shows their contents.
TEST_F(WallpaperArchiveTest, ExportWritesThePresetsFirstAndEveryPictureOnce)
{
    // The three pictures are random data of over 1 MiB, compressible data of 3 MiB and four plain
    // bytes, so large, small, packed and hardly packable contents all pass through. None is a real
    // picture, which an export does not ask for.
    const QByteArray beach = randomBytes(MiB + 4321, 1);
    const QByteArray dawn = compressibleBytes(3 * MiB);
    const QByteArray dusk = "dusk";
    putImage(library(), QStringLiteral("A_beach.png"), beach);
    putImage(library(), QStringLiteral("B_dawn.heic"), dawn);
    putImage(library(), QStringLiteral("C_dusk.jpg"), dusk);
    // No preset names this file, so it must not turn up among the entries below.
    putImage(library(), QStringLiteral("unused.png"), "not exported");
    // All three presets use A_beach.png, once as a variant, yet it may be stored only once.
    const QList<SavedPreset> presets = {
        staticPreset(QStringLiteral("Beach"), QStringLiteral("A_beach.png")),
        dynamicPreset(QStringLiteral("Day"), {QStringLiteral("B_dawn.heic"), QStringLiteral("A_beach.png"),
                                               QStringLiteral("C_dusk.jpg")}),
        staticPreset(QStringLiteral("Beach again"), QStringLiteral("A_beach.png")),
    };
    const QString archive = path(QStringLiteral("out.lunessawallpapers"));
    WallpaperArchive::exportArchive(presets, library(), archive);

    // The independent reader sees exactly these entries, in this order.
    const ToolRun run = runArchiveTool({QStringLiteral("list"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList names;
    // In the tool's listing the first of an entry's three fields carries the name as its third
    // element.
    for (const QJsonValue entry : QJsonDocument::fromJson(run.out).object()[QStringLiteral("entries")].toArray()) {
        const QJsonArray fields = entry.toObject()[QStringLiteral("fields")].toArray();
        ASSERT_EQ(fields.size(), 3);
        names.append(fields[0].toArray()[2].toString());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("lunessa_presets.json"), QStringLiteral("A_beach.png"),
                                  QStringLiteral("B_dawn.heic"), QStringLiteral("C_dusk.jpg")}));

    // The map sorts its keys, so it says nothing about the order in the file; that is why the
    // order is checked on the tool's list above.
    const QMap<QString, QByteArray> entries = WallpaperArchive::read(archive);
    EXPECT_EQ(decodePresetList(entries.value(QStringLiteral("lunessa_presets.json"))), presets);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of bytes on a failure.
    EXPECT_TRUE(entries.value(QStringLiteral("A_beach.png")) == beach);
    EXPECT_TRUE(entries.value(QStringLiteral("B_dawn.heic")) == dawn);
    EXPECT_EQ(entries.value(QStringLiteral("C_dusk.jpg")), dusk);
    // The presets entry and three pictures, with nothing besides them.
    EXPECT_EQ(entries.size(), 4);
}

// The destination already holds a file, so each failed export can be checked for two things: the
// old content is intact and no temporary file lies beside it.
TEST_F(WallpaperArchiveTest, FailedExportsLeaveTheDestinationAlone)
{
    // Only here.png is a usable picture. The presets file, the folder and the file outside do
    // exist, so their refusals below cannot be explained by a file that is simply not there.
    putImage(library(), QStringLiteral("here.png"), "pixels");
    putImage(library(), QStringLiteral("lunessa_presets.json"), "[]");
    putImage(m_dir.path(), QStringLiteral("outside.png"), "outside");
    QDir().mkpath(library() + QStringLiteral("/folder.png"));
    const QString destination = path(QStringLiteral("keep.lunessawallpapers"));
    ASSERT_TRUE(writeFile(destination, "earlier export"));

    // JSON has no way to write NaN, so this preset fails when the list is encoded and not when its
    // picture is looked up.
    SavedPreset notFinite = staticPreset(QStringLiteral("NaN"), QStringLiteral("here.png"));
    notFinite.offsetX = std::nan("");
    struct Case {
        const char* label;
        QList<SavedPreset> presets;
        std::optional<ArchiveError> expected;  // none: another error type
    };
    const QList<Case> cases = {
        {"no presets", {}, ArchiveError::noWallpapers()},
        {"picture deleted", {staticPreset(QStringLiteral("P"), QStringLiteral("gone.png"))},
         ArchiveError::missingImage(QStringLiteral("gone.png"))},
        {"variant picture deleted",
         {dynamicPreset(QStringLiteral("D"), {QStringLiteral("here.png"), QStringLiteral("gone2.png")})},
         ArchiveError::missingImage(QStringLiteral("gone2.png"))},
        {"name leaving the library", {staticPreset(QStringLiteral("P"), QStringLiteral("../outside.png"))},
         ArchiveError::missingImage(QStringLiteral("../outside.png"))},
        {"the presets file as a picture", {staticPreset(QStringLiteral("P"), QStringLiteral("lunessa_presets.json"))},
         ArchiveError::missingImage(QStringLiteral("lunessa_presets.json"))},
        {"a folder as a picture", {staticPreset(QStringLiteral("P"), QStringLiteral("folder.png"))},
         ArchiveError::missingImage(QStringLiteral("folder.png"))},
        {"a value JSON cannot hold", {notFinite}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            WallpaperArchive::exportArchive(c.presets, library(), destination);
            // Reached only if the export did not throw.
            ADD_FAILURE() << "exported";
        } catch (const ArchiveError& error) {
            // An ArchiveError in the case that expects another type fails here too, since a held
            // value never equals an empty optional.
            EXPECT_EQ(std::optional<ArchiveError>(error), c.expected) << error.what();
        } catch (const std::exception& error) {
            // This handler must come second: it takes what is not an ArchiveError, and that is
            // right only where the case expects none.
            EXPECT_FALSE(c.expected.has_value()) << error.what();
        }
        EXPECT_EQ(readFile(destination), "earlier export");
        EXPECT_EQ(filesIn(m_dir.path()), "keep.lunessawallpapers, outside.png");
    }

    // Places that cannot take the file: nothing there is touched.
    const QList<SavedPreset> good = {staticPreset(QStringLiteral("P"), QStringLiteral("here.png"))};
    // The parent folder does not exist, and the export must report that instead of creating it.
    EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::exportArchive(good, library(), path(QStringLiteral("no/such/dir.x"))); }),
              ArchiveError::cannotOpen());
    const QString folder = path(QStringLiteral("folder.lunessawallpapers"));
    // The subfolder makes the destination a folder with something in it, whose survival can then
    // be checked.
    QDir().mkpath(folder + QStringLiteral("/inside"));
    EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::exportArchive(good, library(), folder); }), ArchiveError::cannotOpen());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());

    // A write that fails halfway removes only its temporary file.
    putImage(library(), QStringLiteral("big.png"), randomBytes(2 * MiB));
    withFileSizeCap(MiB, [&] {
        EXPECT_THROW(WallpaperArchive::exportArchive({staticPreset(QStringLiteral("Big"), QStringLiteral("big.png"))},
                                                     library(), destination),
                     ArchiveFormatError);
    });
    EXPECT_EQ(readFile(destination), "earlier export");
    EXPECT_EQ(filesIn(m_dir.path()), "keep.lunessawallpapers, outside.png");

    // A successful export replaces the earlier file.
    WallpaperArchive::exportArchive(good, library(), destination);
    // The text "pixels" comes back although it is no picture: exporting and reading pass bytes
    // through, and only an import judges them.
    EXPECT_EQ(WallpaperArchive::read(destination).value(QStringLiteral("here.png")), "pixels");
    EXPECT_EQ(filesIn(m_dir.path()), "keep.lunessawallpapers, outside.png");
}

// Follows the three ways a picture can enter a library: under its own name when that is free, not
// at all when an identical file is there, and under a new name when a different file holds the
// name.
TEST_F(WallpaperArchiveTest, ImportTakesOverNewPresetsAndReusesOrRenamesPictures)
{
    const QByteArray beach = picture(randomBytes(2 * MiB, 4));
    // The name already starts with an id and an underscore. As nothing in the library clashes with
    // it, it must stay as it is.
    putImage(other(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F_beach.png"), beach);
    putImage(other(), QStringLiteral("same.png"), picture("same bytes"));
    putImage(other(), QStringLiteral("clash.jpg"), picture("archive version"));
    const SavedPreset first = staticPreset(QStringLiteral("Beach"), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F_beach.png"));
    // The last variant uses the picture of the first preset, so by the time it is handled the
    // library already contains that file.
    const SavedPreset second = dynamicPreset(QStringLiteral("Mixed"), {QStringLiteral("same.png"), QStringLiteral("clash.jpg"),
                                                                        QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F_beach.png")});
    const QString archive = path(QStringLiteral("share.lunessawallpapers"));
    WallpaperArchive::exportArchive({first, second}, other(), archive);

    // Same name and same bytes as in the archive for same.png, same name but different bytes for
    // clash.jpg.
    putImage(library(), QStringLiteral("same.png"), picture("same bytes"));
    putImage(library(), QStringLiteral("clash.jpg"), picture("library version"));
    // The empty set says that no preset of the archive is known yet, so both are candidates.
    const WallpaperArchive::ImportResult result = WallpaperArchive::importArchive(archive, {}, library());
    EXPECT_EQ(result.alreadyThere, 0);
    EXPECT_EQ(result.incomplete, 0);
    EXPECT_EQ(result.unusable, 0);
    ASSERT_EQ(result.added.size(), 2);

    // The first preset's picture went in under its own name.
    EXPECT_EQ(result.added[0], first);
    EXPECT_TRUE(readFile(library() + QStringLiteral("/E621E1F8-C36C-495A-93FC-0C247A3E6E5F_beach.png")) == beach);
    // The second reuses the identical picture, renames the clashing one and
    // shares the picture stored for the first.
    const SavedPreset& mixed = result.added[1];
    EXPECT_EQ(mixed.id, second.id);
    EXPECT_EQ(mixed.timeVariants[0].imageFilename, QStringLiteral("same.png"));
    const QString renamed = mixed.timeVariants[1].imageFilename;
    // A fresh upper-case id and an underscore are put in front, and the old name stays readable
    // behind them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_clash\\.jpg$"))
                    .match(renamed)
                    .hasMatch())
        << renamed.toStdString();
    EXPECT_EQ(readFile(library() + QLatin1Char('/') + renamed), picture("archive version"));
    // The user's own file keeps its name and bytes; it is the incoming picture that has to give
    // way.
    EXPECT_EQ(readFile(library() + QStringLiteral("/clash.jpg")), picture("library version"));
    EXPECT_EQ(mixed.timeVariants[2].imageFilename, first.imageFilename);
    // The preset's own picture name equals that of its first variant and has to be mapped in the
    // same way.
    EXPECT_EQ(mixed.imageFilename, QStringLiteral("same.png"));
    // same.png, clash.jpg, the renamed clash and the beach picture: two were there before and two
    // were added.
    EXPECT_EQ(QDir(library()).entryList(QDir::Files).size(), 4);

    // A second import with those ids present adds nothing and writes nothing.
    const std::string before = filesIn(library());
    const WallpaperArchive::ImportResult again =
        WallpaperArchive::importArchive(archive, {first.id, second.id}, library());
    // The 2 counts the presets already there. Without the ids the import would take both presets
    // again, so the caller's set is what prevents duplicates.
    EXPECT_EQ(again, (WallpaperArchive::ImportResult{{}, 2, 0}));
    EXPECT_EQ(filesIn(library()), before);
}

// Covers three names that a library cannot use for a picture although the entries are good: one
// taken by a folder, one derived from the presets file, and one too long. The presets must still
// arrive, pointing to the new names.
TEST_F(WallpaperArchiveTest, NamesTheLibraryCannotTakeAreStoredUnderFreshNames)
{
    const QString overlong = QString(120, QChar(0x00E9)) + QStringLiteral(".png");  // 244 characters, 245+ bytes
    // The last name is the text above twice over. Each of its accented letters takes two bytes in
    // UTF-8, so it comes to 2 * (120 * 2 + 4) = 488 bytes, well over the 255 checked below.
    const QList<SavedPreset> list = {
        staticPreset(QStringLiteral("Render folder"), QStringLiteral("wallpapers")),
        staticPreset(QStringLiteral("Backup"), QStringLiteral("lunessa_presets.json.bak")),
        staticPreset(QStringLiteral("Long"), overlong + overlong),
    };
    const QString archive = path(QStringLiteral("names.lunessawallpapers"));
    writeArchive(archive, {{QStringLiteral("lunessa_presets.json"), encodePresetList(list)},
                           {QStringLiteral("wallpapers"), picture("w")},
                           {QStringLiteral("lunessa_presets.json.bak"), picture("b")},
                           {overlong + overlong, picture("l")}});
    // A folder holds the name, so comparing contents or overwriting is not possible and only
    // another name helps.
    QDir().mkpath(library() + QStringLiteral("/wallpapers"));

    const WallpaperArchive::ImportResult result = WallpaperArchive::importArchive(archive, {}, library());
    ASSERT_EQ(result.added.size(), 3);
    const QByteArray expected[] = {"w", "b", "l"};
    for (int i = 0; i < 3; ++i) {
        const QString stored = result.added[i].imageFilename;
        // An id in text form is 36 characters long, so this shows that each stored name begins
        // with one.
        EXPECT_TRUE(parseUuid(stored.left(36))) << stored.toStdString();
        // File systems commonly limit a name in bytes and not in characters, hence the conversion
        // to UTF-8.
        EXPECT_LE(stored.toUtf8().size(), 255);
        EXPECT_EQ(readFile(library() + QLatin1Char('/') + stored), picture(expected[i]));
    }
    EXPECT_TRUE(QFileInfo(library() + QStringLiteral("/wallpapers")).isDir());
    // Finding the picture under this name would mean that an archive can put a file in place of
    // the presets backup.
    EXPECT_FALSE(QFileInfo::exists(library() + QStringLiteral("/lunessa_presets.json.bak")));
}

// Sorts nine presets into the four counts of the result. Only the first is taken over, so the
// counts must add up to nine: 1 added, 2 already there, 4 incomplete and 2 unusable.
TEST_F(WallpaperArchiveTest, ImportCountsSkippedPresets)
{
    SavedPreset good = staticPreset(QStringLiteral("Good"), QStringLiteral("good.png"));
    // Shares the id of the first preset but has its own picture, so the final file list shows
    // whether a repeated preset still leaves its picture behind.
    SavedPreset duplicate = staticPreset(QStringLiteral("Same id"), QStringLiteral("dup.png"));
    duplicate.id = good.id;
    const SavedPreset present = staticPreset(QStringLiteral("Present"), QStringLiteral("good.png"));
    // One of the two pictures is in the archive. A preset is taken whole or not at all, so
    // kept.png must not be stored either.
    const SavedPreset missingVariant =
        dynamicPreset(QStringLiteral("Missing"), {QStringLiteral("kept.png"), QStringLiteral("absent.png")});
    const SavedPreset dotName = staticPreset(QStringLiteral("Dot"), QStringLiteral(".hidden.png"));
    const SavedPreset slashName = staticPreset(QStringLiteral("Slash"), QStringLiteral("../escape.png"));
    const SavedPreset backslashName = staticPreset(QStringLiteral("Backslash"), QStringLiteral("a\\b.png"));
    SavedPreset zeroPreview = staticPreset(QStringLiteral("Zero"), QStringLiteral("good.png"));
    // A scale of zero or below makes a preset unusable, whether it is in the preset itself or, as
    // in the next one, in a variant.
    zeroPreview.previewScale = 0;
    SavedPreset negativeVariantScale = dynamicPreset(QStringLiteral("Negative"), {QStringLiteral("good.png")});
    negativeVariantScale.timeVariants[0].scale = -1;

    const QList<SavedPreset> list = {good, duplicate, present, missingVariant, dotName,
                                     slashName, backslashName, zeroPreview, negativeVariantScale};
    const QString archive = path(QStringLiteral("mixed.lunessawallpapers"));
    // Every picture except absent.png is included, even those under refused names. The dot, slash
    // and backslash presets thus fail because of the form of the name and not because an entry is
    // lacking.
    writeArchive(archive, {{QStringLiteral("lunessa_presets.json"), encodePresetList(list)},
                           {QStringLiteral("good.png"), picture("good")},
                           {QStringLiteral("dup.png"), picture("dup")},
                           {QStringLiteral("kept.png"), picture("kept")},
                           {QStringLiteral(".hidden.png"), picture("hidden")},
                           {QStringLiteral("../escape.png"), picture("escape")},
                           {QStringLiteral("a\\b.png"), picture("backslash")}});

    const WallpaperArchive::ImportResult result = WallpaperArchive::importArchive(archive, {present.id}, library());
    EXPECT_EQ(result.added, QList<SavedPreset>{good});
    // The repeated id inside the archive and the id passed in by the caller count alike.
    EXPECT_EQ(result.alreadyThere, 2);
    // The preset with the absent variant and the three with names that are not accepted.
    EXPECT_EQ(result.incomplete, 4);
    EXPECT_EQ(result.unusable, 2);
    EXPECT_EQ(filesIn(library()), "good.png");
    // The library's parent is the temporary folder, so this is where the entry with the slash
    // would have landed.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("escape.png"))));
}

// These archives are well formed as containers but yield no preset list, and they all end in the
// same error. A file that cannot be opened gets a different one.
TEST_F(WallpaperArchiveTest, ArchivesWithoutWallpapersAreRefused)
{
    const SavedPreset preset = staticPreset(QStringLiteral("P"), QStringLiteral("p.png"));
    struct Case {
        const char* label;
        QList<std::pair<QString, QByteArray>> entries;
    };
    // The last case carries a proper list under a name with a leading dot. Such entries are
    // skipped, so the list must not be found.
    const QList<Case> cases = {
        {"no entries", {}},
        {"no presets entry", {{QStringLiteral("p.png"), "x"}}},
        {"empty list", {{QStringLiteral("lunessa_presets.json"), "[]"}, {QStringLiteral("p.png"), "x"}}},
        {"not a preset list", {{QStringLiteral("lunessa_presets.json"), "{\"name\": 1}"}}},
        {"not JSON", {{QStringLiteral("lunessa_presets.json"), "\x89PNG"}}},
        {"presets entry under a hidden name", {{QStringLiteral(".lunessa_presets.json"), encodePresetList({preset})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = path(QStringLiteral("none.lunessawallpapers"));
        writeArchive(archive, c.entries);
        EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::importArchive(archive, {}, library()); }),
                  ArchiveError::noWallpapers());
    }
    EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::importArchive(path(QStringLiteral("absent")), {}, library()); }),
              ArchiveError::cannotOpen());
    // An absent folder also gives an empty list, so this holds whether or not the library was
    // made.
    EXPECT_EQ(filesIn(library()), "");
}

// Feeds the importer hand-built streams whose sizes do not agree with the bytes behind them. Some
// sizes are beyond the limit and must give an ArchiveError; the others break the format and must
// give an ArchiveFormatError of the right kind.
TEST_F(WallpaperArchiveTest, MalformedArchivesAreRefusedWithoutLargeAllocations)
{
    using Kind = ArchiveFormatError::Kind;
    const QByteArray presets = encodePresetList({staticPreset(QStringLiteral("P"), QStringLiteral("p.png"))});
    // Most cases begin with this sound presets entry, so the reader is already past one good entry
    // when it meets the bad one.
    const QByteArray start = fileEntry("lunessa_presets.json", presets);
    const QByteArray nameAndType = pathField("p.png") + typeField();
    const QByteArray goodEntry = fileEntry("p.png", "pixels");
    // The block announces 1 MiB of data while the chunk inside it announces 2 MiB. Trusting the
    // chunk would write past what the block allows.
    QByteArray bigChunk = pbz4Header() + blockHeader(MiB, 20) + lz4ChunkHeader(2 * MiB, 4) + "abcd" + "bv4$";

    struct Case {
        const char* label;
        QByteArray bytes;
        std::optional<ArchiveError> archiveError;  // else a format error of this kind
        // Looked at only when archiveError is empty, so the cases that expect an ArchiveError can
        // leave it at its default.
        Kind formatError = Kind::truncated;
    };
    // The limit for one entry is 1 GiB inclusive. One byte more is too large at once, while
    // exactly 1 GiB is accepted as a size and then fails as truncated, because only six bytes
    // follow. In the case of fields past the header, the stated length ends six bytes into the
    // last field.
    const QList<Case> cases = {
        {"truncated header", storedStream(start + goodEntry.left(9)), {}, Kind::truncated},
        {"truncated blob", storedStream(start + goodEntry.left(goodEntry.size() - 2)), {}, Kind::truncated},
        {"header size below 6", storedStream(start + entryHeader({}, 4) + nameAndType), {}, Kind::badHeader},
        {"fields running past the header",
         storedStream(start + entryHeader(nameAndType + QByteArray("DATB\x10\x00", 6), 6 + int(nameAndType.size()) + 6) + "xxxx"), {},
         Kind::badHeader},
        {"a chunk larger than the block", bigChunk, {}, Kind::badBlock},
        {"blob one byte over 1 GiB", storedStream(start + entryHeader(nameAndType + dataFieldC(1024 * MiB + 1)) + "x"),
         ArchiveError::tooLarge()},
        {"blob of 1 TiB", storedStream(start + entryHeader(nameAndType + dataFieldC(quint64(1) << 40))),
         ArchiveError::tooLarge()},
        {"blob of exactly 1 GiB over a few bytes",
         storedStream(start + entryHeader(nameAndType + dataFieldC(1024 * MiB)) + "pixels"), {}, Kind::truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = path(QStringLiteral("bad.lunessawallpapers"));
        ASSERT_TRUE(writeFile(archive, c.bytes));
        // With 64 MiB of address space, an attempt to reserve a declared 1 GiB fails and arrives
        // below as bad_alloc. The reader therefore has to grow its buffers with the bytes that
        // really come.
        withAddressSpaceCap(64 * MiB, [&] {
            try {
                WallpaperArchive::importArchive(archive, {}, library());
                ADD_FAILURE() << "imported";
            } catch (const ArchiveError& error) {
                EXPECT_EQ(std::optional<ArchiveError>(error), c.archiveError) << error.what();
            } catch (const ArchiveFormatError& error) {
                EXPECT_FALSE(c.archiveError.has_value()) << error.what();
                EXPECT_EQ(error.kind(), c.formatError) << error.what();
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocated a declared size";
            }
        });
        // The presets entry before the bad one was read without trouble, but nothing of it may
        // have reached the library.
        EXPECT_EQ(filesIn(library()), "");
    }
}

// A presets entry whose record has 60,000 members more is refused like any
// entry that does not decode, in no more time than an entry of the same size
// whose record has a long array is imported. (Each member was placed by a
// search through the members before it: 6.5 s, and an archive of 818 KB kept
// the import busy for 73 s.)
TEST_F(WallpaperArchiveTest, AWidePresetsEntryIsRefusedInLinearTime)
{
    using lunessa::test::leastCpuMs;
    // Cutting the last two characters takes off the "}]" that closes the record and the list. The
    // comma then lets more members follow, and each variant below closes both again.
    const QByteArray start
        = encodePresetList({staticPreset(QStringLiteral("P"), QStringLiteral("p.png"))}).chopped(2) + ",";
    const QByteArray wide = start + lunessa::test::wideMembers(60000) + "}]";
    // One member with a long array in place of many members. The importer passes over this unknown
    // member, so the control is a successful import that sets the measure for the time.
    const QByteArray control = start + "\"x\":[" + lunessa::test::sameSizeItems(60000) + "]}]";
    const QString wideArchive = path(QStringLiteral("wide.lunessawallpapers"));
    const QString controlArchive = path(QStringLiteral("control.lunessawallpapers"));
    writeArchive(wideArchive, {{QStringLiteral("lunessa_presets.json"), wide}, {QStringLiteral("p.png"), picture()}});
    writeArchive(
        controlArchive, {{QStringLiteral("lunessa_presets.json"), control}, {QStringLiteral("p.png"), picture()}});

    std::optional<ArchiveError> wideError;
    qsizetype added = 0;
    // The error is kept outside the measured body, so the check itself is not part of the time.
    const double wideMs = leastCpuMs(
        [&] { wideError = archiveErrorOf([&] { WallpaperArchive::importArchive(wideArchive, {}, library()); }); });
    // No ids are passed and p.png is identical each time, so the count stays at 1 however often
    // the body is run.
    const double controlMs
        = leastCpuMs([&] { added = WallpaperArchive::importArchive(controlArchive, {}, library()).added.size(); });
    EXPECT_EQ(wideError, ArchiveError::noWallpapers());
    EXPECT_EQ(added, 1);
    // The comparison is relative, so it holds on slow and fast machines alike; the 20 ms absorb
    // noise when both times are small. With a control of 30 ms, the wide entry may take up to 80
    // ms.
    EXPECT_LT(wideMs, 2 * controlMs + 20) << "members " << wideMs << " ms, array " << controlMs << " ms";
}

// The presets entries of an archive may take as much as a presets file, and
// no more: one entry, or several that are each decoded.
TEST_F(WallpaperArchiveTest, PresetsEntriesOverTheSizeBoundAreRefused)
{
    // An empty JSON list padded with spaces to exactly the given number of bytes. It decodes
    // without error to no presets, so noWallpapers shows that the size was accepted, while
    // tooLarge shows that it was not.
    const auto list = [](qint64 size) { return "[" + QByteArray(size - 2, ' ') + "]"; };
    const QString presets = QStringLiteral("lunessa_presets.json");
    // The second entry takes the bound minus this half, so the two add up to the bound exactly
    // even if it is odd.
    const qint64 half = maxPresetListBytes / 2;
    const struct {
        const char* name;
        QList<std::pair<QString, QByteArray>> entries;
        ArchiveError error;
    } cases[] = {
        {"one entry at the bound", {{presets, list(maxPresetListBytes)}}, ArchiveError::noWallpapers()},
        {"one entry a byte over", {{presets, list(maxPresetListBytes + 1)}}, ArchiveError::tooLarge()},
        {"two entries at the bound", {{presets, list(half)}, {presets, list(maxPresetListBytes - half)}},
            ArchiveError::noWallpapers()},
        {"two entries a byte over", {{presets, list(half)}, {presets, list(maxPresetListBytes - half + 1)}},
            ArchiveError::tooLarge()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QStringLiteral("large.lunessawallpapers"));
        writeArchive(archive, c.entries);
        EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::importArchive(archive, {}, library()); }), c.error);
    }
}

TEST_F(WallpaperArchiveTest, TotalSizeLimitCountsSkippedEntries)
{
    // Entries of zeros under names the reader skips, so nothing is kept: with
    // the presets and one picture they come to exactly 8 GiB, and a ninth
    // entry is refused before its bytes are read. Zero blocks are built once.
    auto compressedBlock = [](qsizetype size) {
        // Uses the real compressing writer to make a single block, for sizes up to 1 MiB.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Lz4BlockStreamWriter stream(&buffer);
        stream.write(QByteArray(size, '\0'));
        stream.finish();
        // The stream header is cut off, leaving just the block. It can then be repeated behind the
        // single header that build puts in front.
        return bytes.mid(pbz4Header().size());
    };
    const QByteArray zeroBlock = compressedBlock(MiB);
    // The stream contains about 8 * 1024 = 8192 such blocks, so this keeps the archive below some
    // 82 MB for 8 GiB of content.
    ASSERT_LT(zeroBlock.size(), 10000);
    // Giving the same size for the raw and the stored data marks a block whose bytes are not
    // compressed.
    auto storedBlock = [](const QByteArray& raw) { return blockHeader(quint64(raw.size()), quint64(raw.size())) + raw; };

    const QByteArray presetsJson = encodePresetList({staticPreset(QStringLiteral("P"), QStringLiteral("p.png"))});
    const QByteArray presets = fileEntry("lunessa_presets.json", presetsJson);
    // Hides the helper function of the same name. Plain text is enough, as read() does not check
    // that an entry is a picture.
    const QByteArray picture = fileEntry("p.png", "pixels");
    const qint64 keptBytes = presetsJson.size() + 6;  // the blobs of the two entries kept
    auto build = [&](const QByteArray& tail) {
        QByteArray out = pbz4Header() + storedBlock(presets);
        for (int i = 0; i < 8; ++i) {
            // Seven entries of 1 GiB and an eighth that is shorter by what the two kept entries
            // hold, so that all ten together come to exactly 8 GiB.
            const qint64 size = i < 7 ? 1024 * MiB : 1024 * MiB - keptBytes;
            // The header gets a block of its own, so the data starts at a block border and the
            // prepared zero block can be used unchanged.
            out += storedBlock(entryHeader(pathField(".skipped") + typeField() + dataFieldC(quint64(size))));
            // 1023 full blocks and one last block make up the entry. The last is shortened by
            // keptBytes in the eighth entry, which gives 1024 MiB - keptBytes as its header says.
            for (int b = 0; b < 1023; ++b)
                out += zeroBlock;
            out += i < 7 ? zeroBlock : compressedBlock(MiB - keptBytes);
        }
        // The picture comes after all the skipped entries, so finding it shows that the reader
        // passed them correctly.
        out += storedBlock(picture);
        return tail.isEmpty() ? out : out + storedBlock(tail);
    };
    const QString archive = path(QStringLiteral("huge.lunessawallpapers"));

    // Exactly at the limit the archive is accepted, and the skipped entries do not appear in the
    // result.
    ASSERT_TRUE(writeFile(archive, build({})));
    EXPECT_EQ(WallpaperArchive::read(archive).keys(),
              (QStringList{QStringLiteral("lunessa_presets.json"), QStringLiteral("p.png")}));

    // The ninth entry announces one byte but none follows. Getting tooLarge and not a truncation
    // error proves that the refusal comes from the header alone.
    ASSERT_TRUE(writeFile(archive, build(entryHeader(pathField(".ninth") + typeField() + dataFieldC(1)))));
    EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::read(archive); }), ArchiveError::tooLarge());
}

// An import is bounded by the room in the library, not by a fixed total: an
// export imports whole when its pictures fit, however large they are. When
// they do not fit, it is refused before a byte is copied (writing even one
// byte of a file fails here, and the library folder is not made), and the
// error tells how much was needed. Pictures of presets already there need no
// room.
TEST_F(WallpaperArchiveTest, AnExportImportsWholeWhenItsPicturesFitTheLibrary)
{
    QList<SavedPreset> presets;
    qint64 pictureBytes = 0;
    // The pictures have about 1, 2 and 3 MiB, so their sum could not be mistaken for a multiple of
    // one size.
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        const QByteArray bytes = picture(randomBytes((i + 1) * MiB));
        putImage(other(), name, bytes);
        // Each file is counted once, although p0.png is used by two presets. The room needed must
        // follow the files to be written and not the references to them.
        pictureBytes += bytes.size();
        presets.append(i == 2 ? dynamicPreset(QStringLiteral("D"), {name, QStringLiteral("p0.png")})
                              : staticPreset(QStringLiteral("S%1").arg(i), name));
    }
    const QString archive = path(QStringLiteral("all.lunessawallpapers"));
    WallpaperArchive::exportArchive(presets, other(), archive);

    const quint64 needed = quint64(pictureBytes);
    withFileSizeCap(1, [&] {
        // One byte too little is enough for a refusal, and the error carries both the needed and
        // the available amount.
        EXPECT_EQ(archiveErrorOf([&] { WallpaperArchive::importArchive(archive, {}, library(), needed - 1); }),
                  ArchiveError::noRoom(needed, needed - 1));
    });
    EXPECT_FALSE(QFileInfo::exists(library()));

    // Exactly the needed amount is enough; no reserve is asked for.
    const WallpaperArchive::ImportResult result = WallpaperArchive::importArchive(archive, {}, library(), needed);
    EXPECT_EQ(result.added, presets);
    EXPECT_EQ(filesIn(library()), "p0.png, p1.png, p2.png");

    // Taken over already: nothing to write, so no room needed.
    const QSet<QUuid> ids = {presets[0].id, presets[1].id, presets[2].id};
    // Imports into the folder the pictures came from, with zero bytes of room.
    EXPECT_EQ(WallpaperArchive::importArchive(archive, ids, other(), 0).alreadyThere, 3);
}

// Covers an import that fails after it has already stored something. The pictures written so far
// have to go, while a file that was there before must stay even though the import made use of it.
TEST_F(WallpaperArchiveTest, FailedImportRemovesThePicturesItWrote)
{
    const SavedPreset small = staticPreset(QStringLiteral("Small"), QStringLiteral("small.png"));
    const SavedPreset large = staticPreset(QStringLiteral("Large"), QStringLiteral("large.png"));
    const SavedPreset reused = staticPreset(QStringLiteral("Reused"), QStringLiteral("reused.png"));
    const QString archive = path(QStringLiteral("two.lunessawallpapers"));
    // The order matters: the small picture is stored and the reused one matched before the large
    // one fails. With the large one first there would be nothing to clean up.
    writeArchive(archive, {{QStringLiteral("lunessa_presets.json"), encodePresetList({small, reused, large})},
                           {QStringLiteral("small.png"), picture("small")},
                           {QStringLiteral("reused.png"), picture("reused")},
                           {QStringLiteral("large.png"), picture(randomBytes(2 * MiB))}});
    // Identical to the archive's entry, so the import refers to this file and writes no copy.
    putImage(library(), QStringLiteral("reused.png"), picture("reused"));

    // Writing the large picture fails: files may not grow past 1 MiB.
    withFileSizeCap(MiB, [&] {
        EXPECT_THROW(WallpaperArchive::importArchive(archive, {}, library()), std::runtime_error);
    });
    // A missing reused.png would mean that the clean-up removes every picture the presets name and
    // not just the ones it wrote.
    EXPECT_EQ(filesIn(library()), "reused.png");
}

// An entry counts only when it is a readable picture; one whose bytes are
// many times its compressed size must decode in full. Nothing of a refused
// entry stays in the library, and no entry is ever held in memory whole.
TEST_F(WallpaperArchiveTest, ImportStreamsPicturesAndRefusesWhatIsNoPicture)
{
    const QByteArray png = picture();
    // The picture's header with 32 MiB of zeros in place of its pixels: its
    // size can be read, it cannot be decoded, and LZ4 packs it into a few
    // hundred KiB.
    const QByteArray forged = png.left(png.indexOf("IDAT") - 4) + QByteArray(32 * MiB, '\0');
    const SavedPreset good = staticPreset(QStringLiteral("Good"), QStringLiteral("good.png"));
    const SavedPreset text = staticPreset(QStringLiteral("Text"), QStringLiteral("notes.png"));
    const SavedPreset bomb = staticPreset(QStringLiteral("Bomb"), QStringLiteral("bomb.png"));
    const SavedPreset large = staticPreset(QStringLiteral("Large"), QStringLiteral("large.png"));
    const QString archive = path(QStringLiteral("mixed.lunessawallpapers"));
    // The accepted pictures stand first and last, which shows that a refused one in between does
    // not end the import. The large one is as compressible as the forged one but has real pixels,
    // so a high ratio alone is no reason to refuse it.
    writeArchive(archive, {{QStringLiteral("lunessa_presets.json"), encodePresetList({good, text, bomb, large})},
                           {QStringLiteral("good.png"), png},
                           {QStringLiteral("notes.png"), "just some text"},
                           {QStringLiteral("bomb.png"), forged},
                           {QStringLiteral("large.png"), picture(QByteArray(96 * MiB, '\0'))}});
    // Makes sure that the 128 MiB of zeros really were packed tightly; otherwise the check for
    // high ratios would not be exercised.
    ASSERT_LT(QFileInfo(archive).size(), 4 * MiB);

    // Declared outside the capped part so that the checks run after the memory limit is lifted.
    WallpaperArchive::ImportResult result;
    // The 96 MiB picture passes through less memory than its own size.
    withAddressSpaceCap(64 * MiB, [&] { result = WallpaperArchive::importArchive(archive, {}, library()); });
    EXPECT_EQ(result.added, (QList<SavedPreset>{good, large}));
    // The text and the forged picture count as pictures that are lacking, so their presets are
    // incomplete and not unusable.
    EXPECT_EQ(result.incomplete, 2);
    EXPECT_EQ(filesIn(library()), "good.png, large.png");
    // The bytes behind the picture's end are stored as well: the file is copied as it is and not
    // encoded again.
    EXPECT_EQ(QFileInfo(library() + QStringLiteral("/large.png")).size(), png.size() + 96 * MiB);
}

// Placement values from someone else's archive are brought into the range the
// renderer can use, as for the earlier program's library.
TEST_F(WallpaperArchiveTest, ImportBringsPlacementIntoRange)
{
    // Both values are finite, so JSON can carry them, and the scale is positive. Such a preset is
    // corrected, unlike one with a scale of zero or below, which is refused.
    SavedPreset wild = staticPreset(QStringLiteral("Wild"), QStringLiteral("w.png"));
    wild.scale = 1e30;
    wild.offsetX = -1e300;
    const QString archive = path(QStringLiteral("wild.lunessawallpapers"));
    writeArchive(archive, {{QStringLiteral("lunessa_presets.json"), encodePresetList({wild})},
                           {QStringLiteral("w.png"), picture()}});
    const WallpaperArchive::ImportResult result = WallpaperArchive::importArchive(archive, {}, library());
    ASSERT_EQ(result.added.size(), 1);
    EXPECT_EQ(result.added[0], withPlacementInRange(wild));
    // Needed beside the comparison above, which would also hold if the helper returned its
    // argument unchanged.
    EXPECT_LT(result.added[0].scale, 1e30);
}

// The counterpart of the export test: here the outside tool writes and our importer reads, so a
// mistake shared by our own writer and reader cannot hide.
TEST_F(WallpaperArchiveTest, ReadsAnArchiveTheToolWrites)
{
    const SavedPreset preset = dynamicPreset(QStringLiteral("Tool"), {QStringLiteral("big.png"), QStringLiteral("raw.png")});
    // Each picture goes past a whole number of MiB, one compressible and one random, so neither
    // ends on an even border.
    const QByteArray big = picture(compressibleBytes(3 * MiB + 99, 5));
    const QByteArray raw = picture(randomBytes(MiB + 1, 6));
    ASSERT_TRUE(writeFile(path(QStringLiteral("presets")), encodePresetList({preset})));
    ASSERT_TRUE(writeFile(path(QStringLiteral("big")), big));
    ASSERT_TRUE(writeFile(path(QStringLiteral("raw")), raw));
    // The tool takes its instructions from a JSON file that gives each entry a name and the file
    // holding its bytes. The source files can therefore have names of their own that differ from
    // the entries'.
    const QJsonObject recipe{
        {"blocks", "alternate"},
        {"linked", true},
        {"entries", QJsonArray{QJsonObject{{"name", "lunessa_presets.json"}, {"file", path(QStringLiteral("presets"))}},
                               QJsonObject{{"name", "big.png"}, {"file", path(QStringLiteral("big"))}},
                               QJsonObject{{"name", "raw.png"}, {"file", path(QStringLiteral("raw"))}}}},
    };
    ASSERT_TRUE(writeFile(path(QStringLiteral("recipe.json")), QJsonDocument(recipe).toJson()));
    const QString archive = path(QStringLiteral("tool.lunessawallpapers"));
    const ToolRun run = runArchiveTool({QStringLiteral("create"), archive, path(QStringLiteral("recipe.json"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    const WallpaperArchive::ImportResult result = WallpaperArchive::importArchive(archive, {}, library());
    EXPECT_EQ(result.added, QList<SavedPreset>{preset});
    EXPECT_TRUE(readFile(library() + QStringLiteral("/big.png")) == big);
    EXPECT_TRUE(readFile(library() + QStringLiteral("/raw.png")) == raw);
}

// The name of a single preset becomes the file name: outer white space goes, and a slash or colon
// turns into a dash. With a blank name, several presets or none, a fixed name is used.
TEST(WallpaperArchiveNames, ExportFileName)
{
    auto named = [](const QString& name) { return staticPreset(name, QStringLiteral("x.png")); };
    EXPECT_EQ(WallpaperArchive::exportFileName({named(QStringLiteral(" Sea/Sky: Dusk \n"))}),
              QStringLiteral("Sea-Sky- Dusk.lunessawallpapers"));
    EXPECT_EQ(WallpaperArchive::exportFileName({named(QStringLiteral("   "))}),
              QStringLiteral("Lunessa Wallpapers.lunessawallpapers"));
    EXPECT_EQ(WallpaperArchive::exportFileName({named(QStringLiteral("A")), named(QStringLiteral("B"))}),
              QStringLiteral("Lunessa Wallpapers.lunessawallpapers"));
    EXPECT_EQ(WallpaperArchive::exportFileName({}), QStringLiteral("Lunessa Wallpapers.lunessawallpapers"));
    const QString longName = WallpaperArchive::exportFileName({named(QString(200, QChar(0x00E9)))});
    // The input alone has 400 bytes in UTF-8. The ending takes 18, so at most 118 of the two-byte
    // letters fit into 255.
    EXPECT_LE(longName.toUtf8().size(), 255);
    // A whole letter right before the ending shows that the cut did not fall between the two bytes
    // of one.
    EXPECT_TRUE(longName.endsWith(QStringLiteral("\u00E9.lunessawallpapers")));
}

// A name that already has an id in front gets the new one in its place, so repeated sharing does
// not make names longer and longer.
TEST(WallpaperArchiveNames, RenamedFileNameKeepsTheNameBehindAFreshId)
{
    const QRegularExpression uuidPrefix(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_"));
    struct Case {
        QString name;
        QString rest;
    };
    // An id in either case is recognised, and only one underscore goes with it, so a second one
    // stays. If nothing would remain behind the id, the whole name is kept. Other text before an
    // underscore, as in holiday_beach.png, belongs to the name.
    const QList<Case> cases = {
        {QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F_beach.png"), QStringLiteral("beach.png")},
        {QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f_a_b.png"), QStringLiteral("a_b.png")},
        {QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F__x.png"), QStringLiteral("_x.png")},
        {QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F_"), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F_")},
        {QStringLiteral("holiday_beach.png"), QStringLiteral("holiday_beach.png")},
        {QStringLiteral("_leading.png"), QStringLiteral("_leading.png")},
        {QStringLiteral("plain.png"), QStringLiteral("plain.png")},
    };
    for (const Case& c : cases) {
        const QString renamed = WallpaperArchive::renamedFileName(c.name);
        const auto match = uuidPrefix.match(renamed);
        ASSERT_TRUE(match.hasMatch()) << renamed.toStdString();
        // The match is as long as the new prefix, 36 characters and the underscore, so this
        // compares what follows it.
        EXPECT_EQ(renamed.mid(match.capturedLength()), c.rest) << c.name.toStdString();
    }
    // The same input must give two different results, or two clashing pictures could end up under
    // one name.
    EXPECT_NE(WallpaperArchive::renamedFileName(QStringLiteral("a.png")),
              WallpaperArchive::renamedFileName(QStringLiteral("a.png")));

    // Never longer than a file name may be; the extension survives.
    const QString renamed = WallpaperArchive::renamedFileName(QString(240, QChar(0x263A)) + QStringLiteral(".png"));
    // Each of the 240 characters takes three bytes, so the name has 724 bytes even before the 37
    // of the prefix. Shortening must therefore happen in the part between the prefix and the
    // extension.
    EXPECT_LE(renamed.toUtf8().size(), 255);
    EXPECT_TRUE(renamed.endsWith(QStringLiteral(".png")));
}

// Checks which picture names an export collects and which names an entry may have.
TEST(WallpaperArchiveNames, ReferencedNamesAndEntryNames)
{
    SavedPreset a = dynamicPreset(QStringLiteral("A"), {QStringLiteral("1.png"), QStringLiteral("2.png")});
    // Set apart from the first variant, so the list shows that a dynamic preset contributes its
    // own picture as well as those of its variants.
    a.imageFilename = QStringLiteral("0.png");
    // An empty name stands for no picture and must not become an entry, neither from a variant
    // nor, as with the last preset, from the preset itself.
    a.timeVariants.append(variant(QString(), 3));
    const SavedPreset b = staticPreset(QStringLiteral("B"), QStringLiteral("2.png"));
    const SavedPreset c = staticPreset(QStringLiteral("C"), QString());
    EXPECT_EQ(WallpaperArchive::referencedFileNames({a, b, c}),
              (QStringList{QStringLiteral("0.png"), QStringLiteral("1.png"), QStringLiteral("2.png")}));

    // Dots inside a name are harmless; only a leading one is refused. The name of the presets file
    // is accepted here, since the presets are themselves an entry, though an export refuses it as
    // a picture.
    for (const char* name : {"a.png", "a b.png", "x..png", "lunessa_presets.json"})
        EXPECT_TRUE(WallpaperArchive::isValidEntryName(QString::fromUtf8(name))) << name;
    // Refused are the empty name, names with a leading dot, both kinds of path separator and an
    // embedded null character, which would end the name early in a C string.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".a.png"),
                                QStringLiteral("a/b.png"), QStringLiteral("a\\b.png"), QStringLiteral("a") + QChar(0)})
        EXPECT_FALSE(WallpaperArchive::isValidEntryName(name)) << name.toStdString();
}
