/*
 * Pins down how wallpaper files are named, parsed and pruned, using plain lists of names and no
 * disk access. Names built by the render-name functions go back through the parsers, then through
 * the sorting and keeping rules, and last through the stale-file functions that combine them. Most
 * pruning cases build oldest-first lists with the helpers below, so an index translates directly
 * into an age. The tests share no mutable state and can run in any order.
 */
#include "model/WallpaperFilenames.h"
#include "platform/formats/Uuid.h"

#include <gtest/gtest.h>

using namespace lunessa;
using namespace lunessa::WallpaperFilenames;

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to sit in the
// namespace of the Qt types. Elsewhere a failed comparison would not pick them up and would print
// the strings in a less readable form.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[\"" << list.join(QStringLiteral("\", \"")).toStdString() << "\"]";
}
QT_END_NAMESPACE

namespace {

// Thirteen digits long, so names built from it also meet the ten-digit minimum of dynamic names.
constexpr qint64 kBase = 1700000000000;

// count static files of a display, timestamps kBase+1 ... kBase+count, listed oldest first.
QStringList staticFiles(quint32 display, int count)
{
    // Index n holds timestamp kBase + n + 1. With count 20, mid(4) is therefore the 16 newest
    // names and mid(0, 4) the four oldest.
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << staticRenderName(display, kBase + i);
    return out;
}

QStringList dynamicFiles(quint32 display, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << dynamicRenderName(display, kBase + i);
    return out;
}

// filesToKeep returns a set, so the expected names are compared without regard to order.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

TEST(WallpaperFilenames, NameForms)
{
    // The two forms differ in more than the extension: static names carry a prefix, dynamic names
    // start with the display number. 4294967295 is the largest quint32 and would come out as -1 if
    // it were formatted as signed.
    EXPECT_EQ(staticRenderName(69733248, kBase), QStringLiteral("lunessa_wall_69733248_1700000000000.png"));
    EXPECT_EQ(dynamicRenderName(4294967295u, kBase), QStringLiteral("4294967295_1700000000000.heic"));
    const QUuid id = *parseUuid(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    // The leading dot and the trailing id and .tmp wrap the complete target name, which lets the
    // pruning code recover the target from a temporary name.
    EXPECT_EQ(temporaryName(QStringLiteral("3_1700000000000.heic"), id),
              QStringLiteral(".3_1700000000000.heic.0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.tmp"));
}

TEST(WallpaperFilenames, RenderTimestamp)
{
    // The number is what stands between the last underscore and the suffix: "a_b_+17.png" gives
    // 17, while "17.png" has no underscore and gives nothing. A sign is accepted and the full
    // qint64 range is usable; one past the maximum is refused, not wrapped. Spaces, trailing
    // letters and non-ASCII digits are refused too.
    const struct {
        const char* name;
        const char* suffix;
        std::optional<qint64> expected;
    } cases[] = {
        {"lunessa_wall_1_1700000000000.png", ".png", kBase},
        {"5_42.heic", ".heic", 42},
        {"a_b_+17.png", ".png", 17},
        {"a_-17.png", ".png", -17},
        {"a_9223372036854775807.png", ".png", std::numeric_limits<qint64>::max()},
        {"a_-9223372036854775808.png", ".png", std::numeric_limits<qint64>::min()},
        {"a_9223372036854775808.png", ".png", std::nullopt},
        {"a_.png", ".png", std::nullopt},
        {"a_+.png", ".png", std::nullopt},
        {"a_ 5.png", ".png", std::nullopt},
        {"a_5x.png", ".png", std::nullopt},
        {"a_5.png", ".heic", std::nullopt},
        {"17.png", ".png", std::nullopt},
        {"a_\u0665.png", ".png", std::nullopt}, // Arabic-Indic digit five
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderTimestamp(QString::fromUtf8(c.name), QString::fromUtf8(c.suffix)), c.expected) << c.name;
}

TEST(WallpaperFilenames, DisplayIDsAreWholeMatches)
{
    // Leading zeros are accepted, so 005 reads as display 5, but 4294967296 no longer fits a
    // quint32 and yields nothing. The static parser is content with a one-digit timestamp, unlike
    // the dynamic one. No name here satisfies both parsers.
    const struct {
        const char* name;
        std::optional<quint32> fromStatic;
        std::optional<quint32> fromDynamic;
    } cases[] = {
        {"lunessa_wall_7_1700000000000.png", 7, std::nullopt},
        {"lunessa_wall_005_1.png", 5, std::nullopt},
        {"lunessa_wall_4294967295_1.png", 4294967295u, std::nullopt},
        {"lunessa_wall_4294967296_1.png", std::nullopt, std::nullopt},
        {"lunessa_wall_7_x.png", std::nullopt, std::nullopt},
        {"lunessa_wall_7_1_2.png", std::nullopt, std::nullopt},
        {"lunessa_wall_7_1.png.bak", std::nullopt, std::nullopt},
        {"xlunessa_wall_7_1.png", std::nullopt, std::nullopt},
        {"lunessa_wall_.png", std::nullopt, std::nullopt},
        {"3_1700000000000.heic", std::nullopt, 3},
        {"3_1234567890.heic", std::nullopt, 3},
        {"3_123456789.heic", std::nullopt, std::nullopt}, // the timestamp needs ten digits
        {"_1700000000000.heic", std::nullopt, std::nullopt},
        {".3_1700000000000.heic", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(displayIDFromRenderName(name), c.fromStatic) << c.name;
        EXPECT_EQ(displayIDFromDynamicName(name), c.fromDynamic) << c.name;
    }
}

TEST(WallpaperFilenames, SortAndKeep)
{
    // a_5 and b_5 tie and stay in input order, so the sort must be stable. Names without a
    // timestamp go last, also in input order.
    const QStringList names{"a_5.png", "a_x.png", "a_9.png", "b_5.png", "c.png"};
    EXPECT_EQ(sortNewestFirst(names, ".png"), QStringList({"a_9.png", "a_5.png", "b_5.png", "a_x.png", "c.png"}));

    const QStringList twenty = staticFiles(1, 20);
    // Indices 4 to 19, timestamps kBase+5 to kBase+20.
    const QSet<QString> newest16 = asSet(twenty.mid(4));
    // The current file already counts among the 16 newest, so nothing is added. Without a current
    // file the oldest name is kept as well, making 17. A current file that is not in the list is
    // still part of the result.
    EXPECT_EQ(filesToKeep(twenty, twenty.last(), ".png"), newest16);
    EXPECT_EQ(filesToKeep(twenty, std::nullopt, ".png"), newest16 + QSet<QString>{twenty.first()});
    EXPECT_EQ(filesToKeep(twenty, QStringLiteral("other.png"), ".png"), newest16 + QSet<QString>{"other.png"});
    EXPECT_EQ(filesToKeep({}, std::nullopt, ".png"), QSet<QString>());
}

TEST(WallpaperFilenames, NewestFilePerDisplayPrefersTheFirstOnTies)
{
    // Display 4 is in the excluded set and contributes nothing. The three spellings for display 3
    // produce the same string, so the set holds it once.
    const QStringList names{staticRenderName(2, 5), staticRenderName(2, 9), staticRenderName(3, 7),
                            staticRenderName(3, 7) + "", QStringLiteral("lunessa_wall_3_7.png"),
                            staticRenderName(4, 1)};
    const auto stamp = [](const QString& n) { return renderTimestamp(n, QStringLiteral(".png")); };
    EXPECT_EQ(newestFilePerDisplay(names, {4}, displayIDFromRenderName, stamp),
              (QSet<QString>{staticRenderName(2, 9), staticRenderName(3, 7)}));
    // Both names parse to display 3 and timestamp 7 but are different strings, so this shows that
    // a later equal timestamp does not replace the first.
    const QStringList tie{QStringLiteral("lunessa_wall_3_007.png"), QStringLiteral("lunessa_wall_3_7.png")};
    EXPECT_EQ(newestFilePerDisplay(tie, {}, displayIDFromRenderName, stamp), QSet<QString>{tie.first()});
}

TEST(WallpaperFilenames, StaticPruningOfConnectedDisplays)
{
    const QStringList twenty = staticFiles(1, 20);
    // This apply's file is the newest: the 16 newest stay.
    EXPECT_EQ(staleWallpaperFiles(twenty, {1}, {{1, twenty.last()}}, true), twenty.mid(0, 4));
    // No new picture set for the display: the 16 newest and the oldest stay.
    EXPECT_EQ(staleWallpaperFiles(twenty, {1}, {}, false), twenty.mid(1, 3));
    EXPECT_EQ(staleWallpaperFiles(staticFiles(1, 10), {1}, {}, true), QStringList());

    // A name of display 7 without a number as timestamp belongs to display 7 and ranks last.
    QStringList seven = staticFiles(7, 16);
    // With this name display 7 has 17 files, one over the limit. displayIDFromRenderName gives
    // nothing for it, so ownership by a connected display cannot rest on that parser alone.
    seven.prepend(QStringLiteral("lunessa_wall_7_x.png"));
    EXPECT_EQ(staleWallpaperFiles(seven, {7}, {{7, seven.last()}}, true), QStringList{"lunessa_wall_7_x.png"});

    // Display 1 does not claim the files of display 12.
    const QStringList twelve = staticFiles(12, 20);
    // The file kept for display 1 is absent from the list. That is harmless: the result names just
    // the four oldest files of display 12.
    EXPECT_EQ(staleWallpaperFiles(twelve, {1, 12}, {{1, staticRenderName(1, kBase + 99)}, {12, twelve.last()}}, true),
              twelve.mid(0, 4));
}

TEST(WallpaperFilenames, StaticSweepOfOtherDisplaysAndMalformedNames)
{
    const QStringList gone = staticFiles(9, 3);
    const QStringList mine = staticFiles(1, 18);
    // The first two names are malformed and get swept. The other five stay: two are not render
    // names, 005 parses to the connected display 5, 99999999999 exceeds a quint32, and .PNG fails
    // the case-sensitive suffix.
    const QStringList odd{"lunessa_wall_.png", "lunessa_wall_5.png", "notes.txt", ".DS_Store",
                          "lunessa_wall_005_1.png", "lunessa_wall_99999999999_1.png", "lunessa_wall_5_1.PNG"};
    const QStringList names = gone + odd + mine;
    const QHash<quint32, QString> keeping{{1, mine.last()}, {5, staticRenderName(5, kBase + 50)}};

    // Every connected display got its picture: the sweep runs.
    EXPECT_EQ(staleWallpaperFiles(names, {1, 5}, keeping, true),
              QStringList({gone[0], gone[1], "lunessa_wall_.png", "lunessa_wall_5.png", mine[0], mine[1]}));
    // One display failed: only the connected displays' own files are pruned.
    EXPECT_EQ(staleWallpaperFiles(names, {1, 5}, {{1, mine.last()}}, false), QStringList({mine[0], mine[1]}));
    // No display connected: nothing is swept.
    EXPECT_EQ(staleWallpaperFiles(names, {}, {}, true), QStringList());
}

TEST(WallpaperFilenames, DynamicPruning)
{
    const QStringList mine = dynamicFiles(3, 17);
    const QString shortStamp = QStringLiteral("3_123456789.heic");
    const QUuid tmpId = newUuid();
    const QString keptTemp = temporaryName(mine.last(), tmpId);
    const QString oldTemp = temporaryName(mine.first(), tmpId);
    const QString otherTemp = temporaryName(dynamicRenderName(8, kBase), tmpId);
    const QString strayTemp = QStringLiteral(".notes.tmp");
    const QStringList gone = dynamicFiles(8, 2);
    // The short-stamp name has nine digits, one too few for displayIDFromDynamicName, yet it
    // starts with display 3's prefix. That makes 18 names for display 3 while it is connected, and
    // its small number ranks it below the 17 renders.
    const QStringList names = QStringList{shortStamp, keptTemp, oldTemp, otherTemp, strayTemp, "x.heic", "8_x.heic"}
                              + gone + mine;

    // Display 3 connected and its picture set: the short-stamp name is its own
    // (it ranks last and goes), temporary files of unkept targets go.
    EXPECT_EQ(staleDynamicFiles(names, {3}, {{3, mine.last()}}, true),
              QStringList({shortStamp, oldTemp, otherTemp, "x.heic", "8_x.heic", gone[0], mine[0]}));
    // Sweep off and no new picture: temporary files of unkept targets still go,
    // other displays' files stay, and the display keeps its oldest file.
    EXPECT_EQ(staleDynamicFiles(names, {3}, {}, false), QStringList({oldTemp, otherTemp, mine[0]}));
    // Display 3 no longer connected: its short-stamp name is malformed and goes;
    // only its newest render is protected.
    const QStringList result = staleDynamicFiles(names, {8}, {{8, gone.last()}}, true);
    EXPECT_TRUE(result.contains(shortStamp));
    EXPECT_FALSE(result.contains(mine.last()));
    EXPECT_TRUE(result.contains(mine.first()));
    EXPECT_TRUE(result.contains(keptTemp)); // its target is not kept by any connected display
    EXPECT_FALSE(result.contains(gone.last()));
    EXPECT_FALSE(result.contains(strayTemp));
}

TEST(WallpaperFilenames, OrphanRenderFolders)
{
    const QUuid kept = newUuid();
    const QUuid deleted = newUuid();
    // Folder names count just in the exact form uuidString produces. The braced name holds the
    // deleted id but is not reported, and .DS_Store is left alone.
    const QStringList names{uuidString(kept), uuidString(deleted), ".DS_Store", "{" + uuidString(deleted) + "}",
                            uuidString(kept).toLower()};
    EXPECT_EQ(orphanRenderFolders(names, {kept}), QStringList{uuidString(deleted)});
    EXPECT_EQ(orphanRenderFolders(names, {kept, deleted}), QStringList());
}
