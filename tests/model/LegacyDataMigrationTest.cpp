/*
 * Runs the import of an earlier library against real folders under a temporary root, then reads
 * the files, the decoded presets and the completion flag back. The fixture supplies the earlier
 * and library paths and in-memory defaults, and the helpers write preset JSON by hand, so the
 * input does not depend on the program's own encoder. What importLibrary does turns on the
 * library's presets file: without one it makes a first copy, which the flag can block, and with
 * one it merges. Tests therefore arrange both folders before the call and check outcome, disk and
 * flag after it. Candidate search, plain copying and number limits are tested without the fixture.
 */
#include "model/LegacyDataMigration.h"
#include "model/PlacementLimits.h"
#include "model/PresetJson.h"
#include "platform/formats/Uuid.h"
#include "platform/system/UserDefaults.h"
#include "support/RecordingWorkspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <limits>
#include <optional>

#include <sys/resource.h>

using namespace lunessa;
namespace LDM = lunessa::LegacyDataMigration;

// GoogleTest finds this overload by argument-dependent lookup, so it must sit in QString's own
// namespace, which the surrounding macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QString kIdA = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString kIdB = QStringLiteral("11111111-2222-4333-8444-555555555555");
// Serves only to measure the length of a record; no test stores it.
const QString kIdC = QStringLiteral("99999999-8888-4777-8666-555555555555");

// One preset record as an earlier program wrote it (no "isAppearanceBased").
QByteArray record(const QString& id, const QString& name, const QString& image, double scale = 1)
{
    // The three-argument call fills %1 to %3 in one pass, which leaves %4 as the lowest marker for
    // the scale. Nothing is escaped, so the texts must not hold quotes or backslashes.
    return QStringLiteral(R"({"id":"%1","name":"%2","imageFilename":"%3","offsetX":0,"offsetY":0,)"
                          R"("scale":%4,"previewScale":1,"isFlipped":false})")
        .arg(id, name, image)
        .arg(scale)
        .toUtf8();
}

QByteArray list(std::initializer_list<QByteArray> records)
{
    QByteArray out = "[";
    for (const QByteArray& r : records) {
        // A size above 1 means that something already follows the bracket, so a comma is due. An
        // empty list comes out as "[]".
        if (out.size() > 1)
            out += ',';
        out += r;
    }
    return out + ']';
}

// Returns void because ASSERT_TRUE needs that. A failed open leaves only this helper: the test is
// marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    // A missing file and an empty one both read as empty bytes, so before-and-after comparisons
    // also work where there was no file at first.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool exists(const QString& path)
{
    // QFileInfo::exists() follows links and is false for a dangling one. The second test catches
    // that, so a link wrongly created in the library cannot pass as absent.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

QStringList names(const QList<SavedPreset>& presets)
{
    QStringList out;
    for (const SavedPreset& p : presets)
        out << p.name;
    return out;
}

// Makes every file write of this process past `bytes` fail, as a full or
// read-only disk would, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Must come before the limit drops: by default SIGXFSZ ends the process, whereas with the
        // signal ignored the write just returns an error that the import can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the
        // limit again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, while the signal is still ignored; in the other order a write
        // in between could end the process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

class LegacyImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        earlier = root.filePath("earlier");
        library = root.filePath("library");
        // The library folder is deliberately not created, so tests can check that a declined
        // import leaves it absent and that a first copy makes it.
        QDir().mkpath(earlier);
    }

    QList<SavedPreset> libraryPresets() const
    {
        // Decoding lets tests compare presets and not JSON text, whose spacing and key order do
        // not matter here.
        return decodePresetList(readFile(library + "/lunessa_presets.json"));
    }
    bool flag() const { return defaults->boolean(LDM::kCompletedKey); }

    QTemporaryDir root;
    QString earlier;
    QString library;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
};

} // namespace

// The first candidate that exists wins, in list order, and with none on disk the first candidate
// is returned anyway. The data folder's own Lunessa directory is not listed, even when another
// library is in use.
TEST(LegacyCandidates, OrderFallbackAndTheLibraryInUseLeftOut)
{
    QTemporaryDir root;
    const QString home = root.filePath("home");
    const QString data = root.filePath("data");
    const QString library = data + "/Lunessa";
    const QString support = home + "/Library/Application Support";
    const QStringList all = {
        home + "/Library/Containers/" + LDM::kEarlierBundleIdentifier + "/Data/Library/Application Support/Tilemere",
        support + "/Tilemere",
        support + "/Lunessa",
        data + "/Tilemere",
    };
    EXPECT_EQ(LDM::candidateFolders(library, home, data), all);
    EXPECT_EQ(LDM::findLegacyLibrary(library, home, data), all[0]); // none exists

    // An empty folder is enough to be found; no presets file is needed. Once all[3] exists too,
    // all[2] still wins because it comes earlier.
    QDir().mkpath(all[2]);
    EXPECT_EQ(LDM::findLegacyLibrary(library, home, data), all[2]);
    QDir().mkpath(all[3]);
    EXPECT_EQ(LDM::findLegacyLibrary(library, home, data), all[2]);

    // The library in use is never a candidate: equal (also through a link), holding one, or inside one.
    EXPECT_EQ(LDM::candidateFolders(all[2], home, data), (QStringList{all[0], all[1], all[3]}));
    ASSERT_TRUE(QFile::link(all[2], root.filePath("link")));
    // The link resolves to all[2], which drops out, so the search moves on to all[3], the only
    // other folder that exists. Comparing the paths as text would have returned all[2].
    EXPECT_EQ(LDM::findLegacyLibrary(root.filePath("link"), home, data), all[3]);
    // This library lies inside all[3], so the first three candidates stay. With home itself as the
    // library, in the next check, those three lie inside it and only all[3] is left.
    EXPECT_EQ(LDM::candidateFolders(data + "/Tilemere/inner", home, data), all.mid(0, 3));
    EXPECT_EQ(LDM::candidateFolders(home, home, data), QStringList{all[3]});
}

// Either file name marks a folder as a library. When both are present the lunessa name wins, and a
// missing folder simply has no presets file.
TEST_F(LegacyImport, PresetsFileNames)
{
    EXPECT_FALSE(LDM::hasPresetsFile(earlier));
    writeFile(earlier + "/tilemere_presets.json", "[]");
    EXPECT_EQ(LDM::presetsFile(earlier), earlier + "/tilemere_presets.json");
    writeFile(earlier + "/lunessa_presets.json", "[]");
    EXPECT_EQ(LDM::presetsFile(earlier), earlier + "/lunessa_presets.json");
    EXPECT_FALSE(LDM::hasPresetsFile(earlier + "/missing"));
}

TEST_F(LegacyImport, FirstCopyTakesTheWholeLibraryButHiddenAndReservedItems)
{
    writeFile(earlier + "/a.jpg", "A");
    writeFile(earlier + "/sub/b.jpg", "B");
    writeFile(earlier + "/sub/.DS_Store", "x");
    writeFile(earlier + "/.hidden", "x");
    writeFile(earlier + "/wallpapers/lunessa_wall_1_1700000000000.png", "render");
    writeFile(earlier + "/lunessa_presets.json.bak", "old");
    // The second record repeats the first one's id and is dropped; the third has a zero scale.
    writeFile(earlier + "/tilemere_presets.json",
              list({record(kIdA, "First", "a.jpg"), record(kIdA, "Copy", "a.jpg"), record(kIdB, "Second", "b.jpg", 0)}));

    // The count is of presets and not of files: three records minus the repeated id gives 2.
    EXPECT_EQ(LDM::importLibrary(earlier, library, *defaults), LDM::ImportOutcome::imported(2));
    EXPECT_TRUE(flag());
    EXPECT_EQ(readFile(library + "/a.jpg"), "A");
    EXPECT_EQ(readFile(library + "/sub/b.jpg"), "B");
    // The tilemere presets file is not carried over under its old name; its records are written to
    // lunessa_presets.json.
    for (const char* absent : {"/sub/.DS_Store", "/.hidden", "/wallpapers", "/lunessa_presets.json.bak", "/tilemere_presets.json"})
        EXPECT_FALSE(exists(library + absent)) << absent;
    const QList<SavedPreset> presets = libraryPresets();
    EXPECT_EQ(names(presets), (QStringList{"First", "Second"}));
    // A scale of 0 is raised to the minimum and does not cost the record its place. The preset is
    // also kept although its image b.jpg exists only under sub.
    EXPECT_EQ(presets[1].scale, kMinPlacementScale);
    // The exact listing, hidden files included, also shows that no temporary file stays behind.
    EXPECT_EQ(QDir(library).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.jpg", "lunessa_presets.json"}));
}

TEST_F(LegacyImport, FirstCopyDeclinesOnceTheFlagIsSet)
{
    writeFile(earlier + "/a.jpg", "A");
    writeFile(earlier + "/lunessa_presets.json", list({record(kIdA, "First", "a.jpg")}));
    defaults->set(LDM::kCompletedKey, true);

    // With the flag set a first copy reports that nothing was found, although the earlier folder
    // holds a preset, and does not even create the library folder. Merging is not blocked this
    // way: the merge test imports a second time with the flag already set.
    EXPECT_EQ(LDM::importLibrary(earlier, library, *defaults), LDM::ImportOutcome::noWallpapersFound());
    EXPECT_FALSE(exists(library));

    // Takes false as an argument and is not handed the defaults, so the flag set above does not
    // stop it.
    const auto result = LDM::migrateIfNeeded(earlier, library, false);
    EXPECT_EQ(result.kind, LDM::MigrationResult::Kind::migrated);
    EXPECT_EQ(result.copied, 2); // the image and the presets file
    // The call before has just put a presets file into the library, and that alone makes a repeat
    // stop.
    EXPECT_EQ(LDM::migrateIfNeeded(earlier, library, false).kind, LDM::MigrationResult::Kind::libraryHasPresets);
    EXPECT_EQ(LDM::migrateIfNeeded(root.filePath("none"), root.filePath("empty"), false).kind,
              LDM::MigrationResult::Kind::noLegacyFolder);
}

// Presets are matched by id. Of the three incoming records, kIdA is already in the library and
// keeps the name "Mine", kIdB is added, and its repeat is dropped, which gives imported(1).
TEST_F(LegacyImport, MergeAddsOnlyNewPresetsAndNeverOverwrites)
{
    writeFile(library + "/lunessa_presets.json", list({record(kIdA, "Mine", "a.jpg")}));
    writeFile(library + "/a.jpg", "mine");
    // The folder shared exists on both sides, so the merge has to go into it and decide file by
    // file: kept.jpg stays as it is and new.jpg arrives.
    writeFile(library + "/shared/kept.jpg", "mine");
    writeFile(earlier + "/a.jpg", "theirs");
    writeFile(earlier + "/b.jpg", "B");
    writeFile(earlier + "/shared/kept.jpg", "theirs");
    writeFile(earlier + "/shared/new.jpg", "N");
    // The folder deeper is new to the library, and hidden items must be left out even when a whole
    // folder is brought over.
    writeFile(earlier + "/shared/deeper/.hidden", "x");
    writeFile(earlier + "/shared/deeper/d.jpg", "D");
    writeFile(earlier + "/lunessa_presets.json",
              list({record(kIdA, "Theirs", "a.jpg"), record(kIdB, "New", "b.jpg"), record(kIdB, "New again", "b.jpg")}));

    EXPECT_EQ(LDM::importLibrary(earlier, library, *defaults), LDM::ImportOutcome::imported(1));
    EXPECT_TRUE(flag());
    EXPECT_EQ(names(libraryPresets()), (QStringList{"Mine", "New"}));
    EXPECT_EQ(readFile(library + "/a.jpg"), "mine");
    EXPECT_EQ(readFile(library + "/b.jpg"), "B");
    EXPECT_EQ(readFile(library + "/shared/kept.jpg"), "mine");
    EXPECT_EQ(readFile(library + "/shared/new.jpg"), "N");
    EXPECT_EQ(readFile(library + "/shared/deeper/d.jpg"), "D");
    EXPECT_FALSE(exists(library + "/shared/deeper/.hidden"));

    // Again: everything is there already, so the presets file is left as it is.
    const QByteArray before = readFile(library + "/lunessa_presets.json");
    // No preset is new in the second run, yet this image must still arrive: copying files does not
    // depend on adding presets.
    writeFile(earlier + "/c.jpg", "C");
    EXPECT_EQ(LDM::importLibrary(earlier, library, *defaults), LDM::ImportOutcome::imported(0));
    EXPECT_EQ(readFile(library + "/lunessa_presets.json"), before);
    EXPECT_EQ(readFile(library + "/c.jpg"), "C");
}

// Each case builds the library anew, imports once and checks that the flag stays unset and the
// library's presets file keeps its bytes. A set flag would block the next first copy, so a failed
// import could not be tried again.
TEST_F(LegacyImport, FailuresAreReportedAndLeaveTheFlagUnset)
{
    const QByteArray good = list({record(kIdB, "New", "b.jpg")});
    const QByteArray own = list({record(kIdA, "Mine", "a.jpg")});
    // Blanks between brackets are still valid JSON, an empty list. At two bytes over the bound,
    // only a check of the size can turn it down.
    const QByteArray tooLarge = "[" + QByteArray(maxPresetListBytes, ' ') + "]";
    // An earlier file within the bound whose records, written in our form
    // (every key present), would pass it.
    QList<QByteArray> roomy;
    {
        // Long names fill the bound with fewer records.
        const QString name(2000, QLatin1Char('n'));
        // The extra byte is the comma that joins one record to the next.
        const qint64 each = record(kIdC, name, "b.jpg").size() + 1;
        // Every record needs its own id, since repeats are dropped and the list would then shrink
        // below the bound.
        for (qint64 i = 0; i < maxPresetListBytes / each; ++i)
            roomy.append(record(uuidString(newUuid()), name, "b.jpg"));
    }
    const QByteArray noRoom = "[" + roomy.join(',') + "]";
    // n records take n * each + 1 bytes: the records, n - 1 commas and two brackets. Should each
    // divide the bound exactly, that is one byte too many, and the case would test the incoming
    // size instead of the rewritten one.
    ASSERT_LE(noRoom.size(), maxPresetListBytes);
    const int roomyCount = int(roomy.size());
    struct Case {
        const char* what;
        QByteArray incoming;        // the earlier presets file
        std::optional<QByteArray> ownFile; // the library's presets file; none: first-time copy
        bool diskFull;
        LDM::ImportOutcome expected;
    };
    const Case cases[] = {
        {"merge, incoming undecodable", "[{\"name\":1}]", own, false, LDM::ImportOutcome::unreadable()},
        {"merge, incoming not JSON", "not json", own, false, LDM::ImportOutcome::unreadable()},
        {"merge, library undecodable", good, QByteArray("{"), false, LDM::ImportOutcome::unreadable()},
        // Larger than any presets file may be: not read to its end.
        {"merge, incoming too large", tooLarge, own, false, LDM::ImportOutcome::unreadable()},
        {"merge, library too large", good, tooLarge, false, LDM::ImportOutcome::unreadable()},
        {"first copy, incoming too large", tooLarge, std::nullopt, false, LDM::ImportOutcome::unreadable()},
        // Nothing is copied when the library's file could not take the presets.
        {"first copy, no room", noRoom, std::nullopt, false, LDM::ImportOutcome::noRoom(roomyCount)},
        {"merge, no room", noRoom, own, false, LDM::ImportOutcome::noRoom(roomyCount)},
        {"merge, write fails", good, own, true, LDM::ImportOutcome::notSaved()},
        {"first copy, incoming undecodable", "[1]", std::nullopt, false, LDM::ImportOutcome::unreadable()},
        {"first copy, write fails", good, std::nullopt, true, LDM::ImportOutcome::notSaved()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(library).removeRecursively();
        // Fresh defaults keep a flag set by one case from hiding a failure in the next.
        defaults = UserDefaults::inMemory();
        writeFile(earlier + "/b.jpg", "B");
        writeFile(earlier + "/lunessa_presets.json", c.incoming);
        // The folder exists even for a first copy, so it is the missing presets file that selects
        // that path.
        QDir().mkpath(library);
        if (c.ownFile)
            writeFile(library + "/lunessa_presets.json", *c.ownFile);
        const QByteArray ownBefore = readFile(library + "/lunessa_presets.json");

        LDM::ImportOutcome outcome;
        {
            // The optional applies the limit only to cases that need it, and the inner block lifts
            // it before the checks and before the next case writes its files.
            std::optional<FileSizeLimit> full;
            if (c.diskFull)
                full.emplace(0);
            outcome = LDM::importLibrary(earlier, library, *defaults);
        }
        EXPECT_EQ(outcome, c.expected);
        EXPECT_FALSE(flag());
        EXPECT_EQ(readFile(library + "/lunessa_presets.json"), ownBefore);
        // How far the image got under the zero limit is left open. In the other cases the lists
        // are judged before any file is copied, so b.jpg must be absent.
        if (!c.diskFull) {
            EXPECT_FALSE(exists(library + "/b.jpg"));
        }
        // The leading dot in the filter matches hidden leftovers of a save but not
        // lunessa_presets.json itself.
        EXPECT_EQ(QDir(library).entryList(QDir::Files | QDir::Hidden).filter(".lunessa_presets"), QStringList());
    }

    // Once the disk has room again the same import goes through.
    EXPECT_EQ(LDM::importLibrary(earlier, library, *defaults), LDM::ImportOutcome::imported(1));
    EXPECT_TRUE(flag());
}

TEST_F(LegacyImport, SymbolicLinksInTheSourceAreNotFollowed)
{
    const QString outside = root.filePath("outside");
    writeFile(outside + "/secret.jpg", "secret");
    writeFile(earlier + "/a.jpg", "A");
    ASSERT_TRUE(QFile::link(outside + "/secret.jpg", earlier + "/link.jpg"));
    ASSERT_TRUE(QFile::link(outside, earlier + "/linked-folder"));
    // Points back at its own parent, so a copy that followed it would never reach the end.
    ASSERT_TRUE(QFile::link(earlier, earlier + "/loop"));
    writeFile(earlier + "/lunessa_presets.json", list({record(kIdA, "First", "a.jpg")}));

    EXPECT_EQ(LDM::importLibrary(earlier, library, *defaults), LDM::ImportOutcome::imported(1));
    EXPECT_EQ(readFile(library + "/a.jpg"), "A");
    for (const char* absent : {"/link.jpg", "/linked-folder", "/loop"})
        EXPECT_FALSE(exists(library + absent)) << absent;

    // A presets file that is a link is not read either.
    const QString other = root.filePath("other");
    writeFile(outside + "/presets.json", list({record(kIdB, "Second", "a.jpg")}));
    QDir().mkpath(other);
    ASSERT_TRUE(QFile::link(outside + "/presets.json", other + "/lunessa_presets.json"));
    // The link counts as a presets file here, so the import answers unreadable and not that no
    // wallpapers were found.
    EXPECT_TRUE(LDM::hasPresetsFile(other));
    EXPECT_EQ(LDM::importLibrary(other, library, *defaults), LDM::ImportOutcome::unreadable());
    // This second import was a merge, since the first one had left a presets file; its failure
    // must not touch that list.
    EXPECT_EQ(names(libraryPresets()), QStringList{"First"});
}

TEST_F(LegacyImport, TheLibraryInUseIsNeverImportedOrRemoved)
{
    writeFile(library + "/lunessa_presets.json", list({record(kIdA, "Mine", "a.jpg")}));
    writeFile(earlier + "/lunessa_presets.json", list({record(kIdB, "Theirs", "b.jpg")}));
    ASSERT_TRUE(QFile::link(library, root.filePath("via-link")));
    RecordingWorkspace workspace;

    const QString refused[] = {
        library,
        root.filePath("via-link"),
        root.filePath("earlier/../library"),
        library + "/",
        root.path(),         // holds the library
        library + "/inner",  // lies inside it
    };
    // The paths spell the same folder in different ways or nest with it, so they must be compared
    // by real location. Removal and import both refuse, and nothing reaches the Trash.
    for (const QString& folder : refused) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(LDM::removeLibrary(folder, library, *defaults, workspace));
        EXPECT_EQ(LDM::importLibrary(folder, library, *defaults), LDM::ImportOutcome::libraryInUse());
    }
    EXPECT_TRUE(workspace.trashed.isEmpty());
    EXPECT_FALSE(flag());

    workspace.failTrash(earlier, "no Trash");
    // When the Trash refuses the folder, the removal reports false and the flag stays unset.
    EXPECT_FALSE(LDM::removeLibrary(earlier, library, *defaults, workspace));
    EXPECT_FALSE(flag());

    const QString sibling = root.filePath("library-old"); // a shared name prefix is not nesting
    QDir().mkpath(sibling);
    EXPECT_TRUE(LDM::removeLibrary(sibling, library, *defaults, workspace));
    EXPECT_EQ(workspace.trashed.last(), sibling);
    // A removal that worked sets the same flag as an import, so no first copy follows it.
    EXPECT_TRUE(flag());
}

TEST(LegacyCopy, ListingAndCopyCounts)
{
    QTemporaryDir root;
    const QString from = root.filePath("from");
    const QString to = root.filePath("to/deep");
    writeFile(from + "/b.jpg", "B");
    writeFile(from + "/a.jpg", "A");
    writeFile(from + "/.h", "H");
    // Names come back sorted, although b.jpg was written first, and without the hidden file. A
    // missing folder gives nullopt, which callers can tell from an empty list.
    EXPECT_EQ(LDM::visibleItems(from), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(LDM::visibleItems(root.filePath("missing")), std::nullopt);

    writeFile(to + "/b.jpg", "kept");
    const LDM::CopyCounts counts = LDM::copyItems({"a.jpg", "b.jpg", "missing.jpg", "../escape"}, from, to);
    // Two items end up in the target: a.jpg is copied, and b.jpg is already there and keeps its
    // content. The other two do not: missing.jpg has no source and ../escape would leave the
    // folder.
    EXPECT_EQ(counts, (LDM::CopyCounts{2, 2}));
    EXPECT_EQ(readFile(to + "/a.jpg"), "A");
    EXPECT_EQ(readFile(to + "/b.jpg"), "kept");
}

// Finite numbers are clamped to the nearest limit, so 1e300 becomes the largest offset and -2 the
// smallest scale. Infinity and NaN are replaced by a neutral value, 0 for offsets and 1 for
// scales. Time variants follow the same limits.
TEST(PlacementLimits, ImportedNumbersAreBroughtIntoRange)
{
    SavedPreset p;
    p.offsetX = 1e300;
    p.offsetY = -std::numeric_limits<double>::infinity();
    p.scale = 0;
    p.previewScale = std::numeric_limits<double>::quiet_NaN();
    TimeVariant v;
    v.scale = 1e9;
    v.previewScale = -2;
    // Already in range, so it must come through unchanged.
    v.offsetX = 12.5;
    p.timeVariants = {v};

    const SavedPreset q = withPlacementInRange(p);
    EXPECT_EQ(q.offsetX, kMaxPlacementOffset);
    EXPECT_EQ(q.offsetY, 0);
    EXPECT_EQ(q.scale, kMinPlacementScale);
    EXPECT_EQ(q.previewScale, 1);
    EXPECT_EQ(q.timeVariants[0].scale, kMaxPlacementScale);
    EXPECT_EQ(q.timeVariants[0].previewScale, kMinPlacementScale);
    EXPECT_EQ(q.timeVariants[0].offsetX, 12.5);
}
