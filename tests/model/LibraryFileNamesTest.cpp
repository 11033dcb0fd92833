/*
 * Checks the names under which images are stored, from building them to showing them and joining
 * them to the library folder. storedFileName puts a UUID and an underscore before a cleaned and
 * shortened base, displayName takes that prefix and the extension off again, and
 * isSafeLibraryFileName decides which names libraryFilePath accepts. Length has two measures,
 * visible characters and UTF-8 bytes, and a cut must respect both. Some tests chain the functions,
 * since a built name has to pass the check.
 */
#include "model/LibraryFileNames.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Graphemes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace lunessa;

// The migration tests define the same function; inline keeps that legal if both are linked into
// one program.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Dereferenced before any test starts, so the literal must stay a valid UUID.
const QUuid kId = *parseUuid(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
// Pure ASCII, 36 characters and an underscore, so its size() is also its length in bytes: 37.
const QString kPrefix = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D_");

QString repeated(const QString& piece, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

// The base may have 80 characters, not counting the extension. Separators and NUL turn into "-",
// and an empty source gets the base "image".
TEST(LibraryFileNames, StoredNameForms)
{
    struct Case {
        QString source;
        QString expected; // after the "<UUID>_" prefix
    };
    const Case cases[] = {
        {"Beach.jpg", "Beach.jpg"},
        {"Sunset at Sea.jpeg", "Sunset at Sea.jpeg"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"README", "README"},
        {"", "image"},
        {".png", ".png"}, // a hidden name has no extension
        {"photo.", "photo."},
        {"Photo.HEIC", "Photo.HEIC"}, // the extension keeps its case
        {"a/b.png", "a-b.png"},
        {"x\\y.png", "x-y.png"},
        {QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("l.png"), "nul-l.png"},
        {"odd.p\\g", "odd.p-g"}, // the extension is cleaned too: stored names stay safe
        {"_under_score.png", "_under_score.png"},
        {repeated("a", 80) + ".png", repeated("a", 80) + ".png"},
        {repeated("a", 81) + ".png", repeated("a", 80) + ".png"},
        // 81 characters, 60 of them an "e" with a combining acute accent (two UTF-16 units).
        {repeated(QStringLiteral("e\u0301"), 60) + repeated("a", 21) + ".png",
         repeated(QStringLiteral("e\u0301"), 60) + repeated("a", 20) + ".png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedFileName(kId, c.source), kPrefix + c.expected) << qPrintable(c.source);
        // Holds even for ".png": the prefix comes first, so the stored name does not begin with a
        // dot and is not refused as hidden.
        EXPECT_TRUE(isSafeLibraryFileName(storedFileName(kId, c.source))) << qPrintable(c.source);
    }
}

// These bases are cut by bytes and not by the 80-character limit: 80 of the emoji alone would take
// 320 bytes, while common file systems allow 255 for a name.
TEST(LibraryFileNames, LongNamesFitTheFileSystemWithoutSplittingCharacters)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 18 bytes
    const QString emoji = QStringLiteral("\U0001F305");                                      // one character, 4 bytes
    const struct {
        QString source;
        QString piece;
        QString extension;
    } cases[] = {
        {repeated(emoji, 90) + ".png", emoji, ".png"},
        {repeated(family, 90) + ".jpeg", family, ".jpeg"},
        {repeated(QStringLiteral("日"), 200), QStringLiteral("日"), ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        const QString name = storedFileName(kId, c.source);
        EXPECT_LE(name.toUtf8().size(), kMaxFileNameBytes);
        ASSERT_TRUE(name.startsWith(kPrefix) && name.endsWith(c.extension));
        const QString base = name.mid(kPrefix.size(), name.size() - kPrefix.size() - c.extension.size());
        // Only whole characters, and as many as fit.
        EXPECT_EQ(base, repeated(c.piece, int(graphemeCount(base))));
        // One more piece would pass the limit, which proves that no more was cut than necessary.
        EXPECT_GT((base + c.piece).toUtf8().size() + kPrefix.size() + c.extension.toUtf8().size(), kMaxFileNameBytes);
        // The file system takes it.
        QFile file(dir.filePath(name));
        // Creating the file tests the limit against the real file system and not just against the
        // constant.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(file.errorString());
    }

    // An absurd extension is shortened so that a base still fits.
    const QString name = storedFileName(kId, QStringLiteral("a.") + repeated("x", 400));
    EXPECT_LE(name.toUtf8().size(), kMaxFileNameBytes);
    EXPECT_TRUE(name.startsWith(kPrefix + "a.xxx"));
    // A first character too long for the budget leaves the fallback base.
    const QString zalgo = QStringLiteral("z") + repeated(QStringLiteral("\u0301"), 200);
    // The z and its 200 accents form one character of 401 bytes. No whole character fits, so the
    // base becomes "image", as for an empty source.
    EXPECT_EQ(storedFileName(kId, zalgo + ".png"), kPrefix + "image.png");
}

// The prefix goes only if the text before the first underscore is a plain UUID, in either case:
// "Beach_2" stays whole, and so does the form in braces. Later underscores belong to the name, and
// only the last extension is removed.
TEST(LibraryFileNames, DisplayName)
{
    const struct {
        QString stored;
        QString expected;
    } cases[] = {
        {kPrefix + "Beach.jpg", "Beach"},
        {kPrefix.toLower() + "Beach.jpg", "Beach"},
        {kPrefix + "_hidden_base.png", "_hidden_base"},
        {kPrefix + "archive.tar.gz", "archive.tar"},
        {"Beach_2.jpg", "Beach_2"},
        {"notes", "notes"},
        {"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}_x.png", "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}_x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayName(c.stored), c.expected) << qPrintable(c.stored);
    // The cleaning cannot be undone: the slash was stored as "-" and is shown as "-".
    EXPECT_EQ(displayName(storedFileName(kId, QStringLiteral("a/b.png"))), QStringLiteral("a-b"));
}

// Refused are empty, hidden and overlong names, those with separators or NUL, and the names the
// program keeps for its own files and folders, whatever their case.
TEST(LibraryFileNames, OnlySafeNamesJoinTheLibraryFolder)
{
    const QString unsafe[] = {
        "",
        ".",
        "..",
        ".hidden.png",
        "../x.png",
        "a/b.png",
        "/etc/passwd",
        "a\\b.png",
        QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
        "lunessa_presets.json",
        "lunessa_presets.json.bak",
        "lunessa_presets.json.bak-2",
        "LUNESSA_PRESETS.JSON",
        "tilemere_presets.json",
        "wallpapers",
        "dynamic",
        "Dynamic",
        "desktop",
        repeated("a", 256),
    };
    for (const QString& name : unsafe) {
        EXPECT_FALSE(isSafeLibraryFileName(name)) << qPrintable(name);
        // Joining applies the same check, so a refused name yields no path at all.
        EXPECT_EQ(libraryFilePath(QStringLiteral("/lib"), name), std::nullopt) << qPrintable(name);
    }
    // Near misses that must pass: a reserved name counts only at the start, "dynamic.png" and
    // "wallpapers2" merely begin like a reserved folder, and two dots inside a name do not lead to
    // the parent.
    for (const char* name : {"A_b.png", "dynamic.png", "wallpapers2", "my lunessa_presets.json", "x..png", "a b"})
        EXPECT_TRUE(isSafeLibraryFileName(QString::fromUtf8(name))) << name;

    // A slash at the end of the folder is not doubled.
    EXPECT_EQ(libraryFilePath(QStringLiteral("/lib/"), QStringLiteral("x.png")), QStringLiteral("/lib/x.png"));
    // The rule against hidden names concerns the file name only; the folder may lie below a hidden
    // one such as .local.
    EXPECT_EQ(libraryFilePath(QStringLiteral("/home/u/.local/share/Lunessa"), QStringLiteral("x.png")),
              QStringLiteral("/home/u/.local/share/Lunessa/x.png"));
    // Without a folder there is no path, so the name cannot end up relative to the working
    // directory or at the root.
    EXPECT_EQ(libraryFilePath(QString(), QStringLiteral("x.png")), std::nullopt);
}
