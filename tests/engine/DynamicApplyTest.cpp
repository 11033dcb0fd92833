/*
 * Checks how a dynamic preset becomes wallpaper, from the schedule arithmetic to the files and
 * pictures each display ends up with. The schedule functions are tested alone on hand-built
 * variants; the other tests run an apply to its end with QCoro::waitFor, then compare what the
 * simulated desktop was given with the files under the library's "dynamic" folder. Engine, clock,
 * screens and desktop come from the fixture, whose two displays are 11 (Left) and 22 (Right).
 * Applies through applyPreset take their pictures from the library by file name, while
 * applyDynamic and applyAppearance are handed the images directly.
 */
#include "WallpaperEngineFixture.h"
#include "HeicInspection.h"

#include "engine/DynamicRendering.h"
#include "platform/formats/Uuid.h"
#include "platform/images/HeifReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>

#include <gmock/gmock.h>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

// Only names the picture, it creates none: a preset meant to succeed through applyPreset must pass
// a name returned by libraryImage.
TimeVariant variant(const QString& file, int hour, int minute = 0)
{
    TimeVariant v;
    v.id = newUuid();
    v.imageFilename = file;
    v.hour = hour;
    v.minute = minute;
    v.scale = 4;  // a 32x24 image covers the 128x48 canvas
    return v;
}

// Names such as "v6.png" have no file behind them. That is enough where the images are handed in
// directly, and CountMismatchAndUnloadableImagesRenderNothing relies on it to get missing
// pictures.
QList<TimeVariant> atHours(std::initializer_list<int> hours)
{
    QList<TimeVariant> out;
    for (int h : hours)
        out.append(variant(QStringLiteral("v%1.png").arg(h), h));
    return out;
}

// Each pair is the time as a fraction of the day, then the image index: {0.25, 0} means image 0
// from 06:00.
std::vector<TimeBasedItem> itemsOf(std::initializer_list<std::pair<double, int>> list)
{
    std::vector<TimeBasedItem> out;
    for (auto [t, i] : list)
        out.push_back({t, i});
    return out;
}

// The HEIC file a plain picture of a render ("<ID>_<ms>.<k>.png") belongs to.
QString heicBeside(const QString& picture)
{
    // The cut is at the first dot, so "11_1700000000123.0.png" gives "11_1700000000123.heic".
    // Dropping only the last suffix would leave the ".0" in the name.
    const QFileInfo info(picture);
    return info.dir().filePath(info.fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral(".heic"));
}

QColor centreColor(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The margin leaves room for small colour shifts from scaling and encoding. It stays far below the
// distance between the colours compared here: morning and noon, for example, differ by 170 in
// green and in blue.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

// Adds two listings of what an apply left on disk. Both include hidden files, so a leftover with a
// dot name would also make an exact or empty comparison fail.
class DynamicApplyTest : public WallpaperEngineTest {
protected:
    QStringList renderFiles(const QUuid& id) const
    {
        // Sorted by name so that a whole list can be compared: for one display the numbered
        // pictures come before the ".heic", as digits sort before letters. A folder that does not
        // exist gives an empty list.
        return QDir(QDir(library()).filePath(QStringLiteral("dynamic/") + uuidString(id)))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Every file under "dynamic", saved or unsaved work.
    QStringList allRenderFiles() const
    {
        QStringList out;
        // Walks the subfolders of every preset, in no fixed order, so the result suits a check for
        // emptiness rather than a comparison of lists. Folders themselves are not listed, and an
        // empty one goes unnoticed.
        QDirIterator it(QDir(library()).filePath(QStringLiteral("dynamic")), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
};

} // namespace

TEST(DynamicSchedule, OrderAndItemsByTimeOrByRotation)
{
    // Stored out of time order: 18:00, 06:00, 12:00.
    const QList<TimeVariant> stored = atHours({18, 6, 12});
    // The result holds positions in the stored list, earliest time first: 06:00 is at 1, 12:00 at
    // 2 and 18:00 at 0. The list itself stays as it was.
    EXPECT_EQ(timeOrder(stored), (QList<qsizetype>{1, 2, 0}));
    QList<TimeVariant> sorted = stored;
    sortVariantsByTime(sorted);
    EXPECT_EQ(sorted[0].hour, 6);
    // The image indices count places in the list handed in, hence the sort beforehand. 06:00 is
    // 360 of 1440 minutes, or 0.25.
    EXPECT_EQ(timeBasedItems(sorted, std::nullopt), itemsOf({{0.25, 0}, {0.5, 1}, {0.75, 2}}));

    // Equal times keep their stored order.
    QList<TimeVariant> same = {variant(QStringLiteral("a"), 9), variant(QStringLiteral("b"), 9),
                               variant(QStringLiteral("c"), 3)};
    // The sort has to be stable: "c" at 03:00 moves to the front, and "a" stays ahead of "b"
    // although both are at 09:00.
    sortVariantsByTime(same);
    EXPECT_EQ(same[1].imageFilename, QStringLiteral("a"));
    EXPECT_EQ(same[2].imageFilename, QStringLiteral("b"));
    // The last minute of the day is 1439/1440, so a variant's time stays below 1.
    EXPECT_DOUBLE_EQ(dayFraction(variant(QString(), 23, 59)), 23.0 / 24 + 59.0 / 1440);

    struct Case {
        int images;
        std::optional<int> rotation;
        size_t items;
    };
    // Three images at 480 minutes fill the 1440 minutes exactly; four at 60 minutes go round six
    // times and give 24 items. 4 x 480 and 16 x 120 both come to 1920, more than a day, so each
    // variant gets one item at its own time. A 7-minute rotation, which does not divide the day
    // evenly, also gives one item per variant.
    for (const Case& c : {Case{3, 480, 3}, Case{4, 480, 4}, Case{4, 60, 24}, Case{16, 120, 16},
                          Case{3, 7, 3}, Case{3, std::nullopt, 3}}) {
        SCOPED_TRACE(c.images);
        QList<TimeVariant> vs;
        for (int i = 0; i < c.images; ++i)
            vs.append(variant(QString(), i));
        const auto items = timeBasedItems(vs, c.rotation);
        ASSERT_EQ(items.size(), c.items);
        // One formula covers both kinds of schedule. With 4 images at 60 minutes, item 23 shows
        // image 23 % 4 = 3; without a rotation k stays below the image count and is the index
        // itself.
        for (size_t k = 0; k < items.size(); ++k)
            EXPECT_EQ(items[k].imageIndex, qint64(k % c.images));
    }
    // With a valid rotation the variants' hours 1, 2 and 3 play no part: the turns start at
    // minutes 0, 480 and 960.
    EXPECT_EQ(timeBasedItems(atHours({1, 2, 3}), 480), itemsOf({{0, 0}, {1.0 / 3, 1}, {2.0 / 3, 2}}));
    // Not allowed for 4 images (4 x 480 > 1440): the variants' own times.
    EXPECT_EQ(timeBasedItems(atHours({0, 6, 12, 18}), 480),
              itemsOf({{0, 0}, {0.25, 1}, {0.5, 2}, {0.75, 3}}));
}

TEST_F(DynamicApplyTest, TimeBasedPresetGetsOneFileByItsOwnTimesPerDisplay)
{
    const QColor evening(200, 30, 30), morning(30, 200, 30), noon(30, 30, 200);
    SavedPreset preset;
    preset.id = newUuid();
    preset.name = QStringLiteral("Day");
    preset.isDynamic = true;
    // Stored out of time order on purpose, so that the checks below can tell the stored order
    // (evening, morning, noon) from the time order (morning, noon, evening).
    preset.timeVariants = {variant(libraryImage(QStringLiteral("evening.png"), evening), 18),
                           variant(libraryImage(QStringLiteral("morning.png"), morning), 6),
                           variant(libraryImage(QStringLiteral("noon.png"), noon), 12)};
    preset.imageFilename = preset.timeVariants[1].imageFilename;
    engine().setPresets({preset});
    // The clock's milliseconds become part of the file names, so fixing them lets the names be
    // spelled out below.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));

    EXPECT_TRUE(QCoro::waitFor(engine().applyPreset(preset)));
    EXPECT_FALSE(engine().isApplying());
    EXPECT_EQ(engine().lastError(), std::nullopt);

    // One HEIC file per display, both with the apply's one stamp, and a plain
    // picture of every image beside it.
    EXPECT_EQ(renderFiles(preset.id),
              (QStringList{QStringLiteral("11_1700000000123.0.png"), QStringLiteral("11_1700000000123.1.png"),
                           QStringLiteral("11_1700000000123.2.png"), QStringLiteral("11_1700000000123.heic"),
                           QStringLiteral("22_1700000000123.0.png"), QStringLiteral("22_1700000000123.1.png"),
                           QStringLiteral("22_1700000000123.2.png"), QStringLiteral("22_1700000000123.heic")}));
    ASSERT_EQ(desktop->calls.size(), 1);
    for (const DesktopPictureRequest& request : desktop->calls[0]) {
        SCOPED_TRACE(request.file.toStdString());
        const QString heic = QDir(library()).filePath(QStringLiteral("dynamic/%1/%2_1700000000123.heic")
                                                          .arg(uuidString(preset.id))
                                                          .arg(request.screen.displayID));
        const auto info = heifInfo(heic);
        ASSERT_EQ(info.size(), 3u);
        // Every slice has the size of one display, not that of the 128x48 canvas spanning both.
        for (const auto& image : info)
            EXPECT_EQ(image.size, QStringLiteral("64x48"));
        EXPECT_TRUE(info[0].primary && info[0].hasXmp);
        // 06:00, 12:00, 18:00: light is the noon image (1), dark the morning one (0).
        EXPECT_EQ(desktopProperty(heic, QStringLiteral("H24")),
                  h24Json(itemsOf({{0.25, 0}, {0.5, 1}, {0.75, 2}}), 0, 1));
        // The primary image is the first slice, and after sorting that is the earliest time,
        // though morning was stored second.
        EXPECT_TRUE(near(centreColor(HeifReader::readPrimaryImage(heic, 1 << 20)), morning));
        // A time-based preset gives the desktop one picture; only a light/dark preset fills
        // darkFile.
        EXPECT_TRUE(request.darkFile.isEmpty());
        // The plain pictures are the HEIC file's slices in time order.
        const QString stem = heic.chopped(5);
        EXPECT_TRUE(near(centreColor(QImage(stem + QStringLiteral(".0.png"))), morning));
        EXPECT_TRUE(near(centreColor(QImage(stem + QStringLiteral(".1.png"))), noon));
        EXPECT_TRUE(near(centreColor(QImage(stem + QStringLiteral(".2.png"))), evening));
    }

    // A second apply writes new names into the same folder.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1700000005000, Qt::UTC));
    EXPECT_TRUE(QCoro::waitFor(engine().applyPreset(preset)));
    // Each apply leaves four files per display, eight in all. Sixteen shows that the second apply
    // neither overwrote nor removed those of the first.
    EXPECT_EQ(renderFiles(preset.id).size(), 16);
}

TEST_F(DynamicApplyTest, RotatingPresetTakesTurnsThroughTheDay)
{
    SavedPreset preset;
    preset.id = newUuid();
    preset.isDynamic = true;
    // Three images at 360 minutes need 1080 of the 1440 minutes, so the rotation is allowed and
    // the hours 9 to 11 below only set the order.
    preset.rotationMinutes = 360;
    preset.timeVariants = {variant(libraryImage(QStringLiteral("a.png"), Qt::red), 9),
                           variant(libraryImage(QStringLiteral("b.png"), Qt::green), 10),
                           variant(libraryImage(QStringLiteral("c.png"), Qt::blue), 11)};
    engine().setPresets({preset});
    EXPECT_TRUE(QCoro::waitFor(engine().applyPreset(preset)));
    ASSERT_EQ(desktop->current.size(), 2);
    // The desktop shows a plain picture; the HEIC file beside it holds the schedule.
    const QString file = heicBeside(desktop->current.value(22).file);
    // The schedule has four turns but the file only three images: the returning image is listed
    // twice, not stored twice.
    EXPECT_EQ(heifInfo(file).size(), 3u);
    // Four 6-hour turns, the first image coming back at 18:00. Light: the turn
    // at noon (image 2); dark: the one at midnight (image 0).
    EXPECT_EQ(desktopProperty(file, QStringLiteral("H24")),
              h24Json(itemsOf({{0, 0}, {0.25, 1}, {0.5, 2}, {0.75, 0}}), 0, 2));
}

TEST_F(DynamicApplyTest, LightDarkPresetWritesTheHeicAndAPicturePerAppearance)
{
    const QColor dayColor(240, 220, 60), nightColor(20, 20, 90);
    SavedPreset preset;
    preset.id = newUuid();
    preset.isDynamic = true;
    preset.isAppearanceBased = true;
    // Stored as [00:00 night, 12:00 day].
    preset.timeVariants = {variant(libraryImage(QStringLiteral("night.png"), nightColor), 0),
                           variant(libraryImage(QStringLiteral("day.png"), dayColor), 12)};
    engine().setPresets({preset});
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    // Set before the apply, as it decides what the desktop is handed: a light and a dark file
    // instead of one picture.
    desktop->switchesAppearance = true;  // a desktop with a light/dark pair of its own

    EXPECT_TRUE(QCoro::waitFor(engine().applyPreset(preset)));
    EXPECT_EQ(engine().lastError(), std::nullopt);
    const QString heic = QDir(library()).filePath(QStringLiteral("dynamic/%1/11_1700000000000.heic").arg(uuidString(preset.id)));
    const auto info = heifInfo(heic);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_TRUE(info[0].primary && info[0].hasXmp);
    EXPECT_FALSE(info[1].hasXmp);
    // The day picture is slice 0 although it was stored second, which leaves the night picture as
    // slice 1.
    EXPECT_EQ(desktopProperty(heic, QStringLiteral("Apr")), appearanceJson(1, 0));
    // The schedule is written as one kind or the other: a light/dark file carries no table of
    // times.
    EXPECT_EQ(desktopProperty(heic, QStringLiteral("H24")), QJsonValue(QJsonValue::Undefined));
    EXPECT_TRUE(near(centreColor(HeifReader::readPrimaryImage(heic, 1 << 20)), dayColor));

    // The desktop gets the light and the dark slice as plain pictures.
    const DesktopPictureRequest left = desktop->current.value(11);
    EXPECT_EQ(QFileInfo(left.file).fileName(), QStringLiteral("11_1700000000000.light.png"));
    EXPECT_EQ(QFileInfo(left.darkFile).fileName(), QStringLiteral("11_1700000000000.dark.png"));
    EXPECT_TRUE(near(centreColor(QImage(left.file)), dayColor));
    EXPECT_TRUE(near(centreColor(QImage(left.darkFile)), nightColor));
    EXPECT_EQ(QImage(left.file).size(), QSize(64, 48));
}

TEST_F(DynamicApplyTest, CountMismatchAndUnloadableImagesRenderNothing)
{
    SavedPreset preset;
    preset.id = newUuid();
    preset.isDynamic = true;
    preset.timeVariants = atHours({6, 12, 18});
    // A message left from before, so that the next check proves the failed apply replaced it.
    engine().setLastError(QStringLiteral("older"));

    // Fewer images than variants.
    QCoro::waitFor(engine().applyDynamic(preset, {solidImage(Qt::red), solidImage(Qt::blue)}, 1));
    EXPECT_EQ(engine().lastError(), QStringLiteral("The dynamic wallpaper couldn't be set."));
    EXPECT_FALSE(engine().isApplying());
    // No variants at all, handed in or saved.
    QCoro::waitFor(engine().applyDynamic(SavedPreset{}, {}, 1));
    EXPECT_EQ(engine().lastError(), QStringLiteral("The dynamic wallpaper couldn't be set."));
    SavedPreset empty;
    empty.id = newUuid();
    empty.isDynamic = true;
    engine().setPresets({empty});
    // Cleared first, because the preceding call left the very sentence expected below.
    engine().setLastError(std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(engine().applyPreset(empty)));
    EXPECT_EQ(engine().lastError(), QStringLiteral("The dynamic wallpaper couldn't be set."));
    EXPECT_FALSE(engine().isApplying());
    // An image that cannot be converted.
    QCoro::waitFor(engine().applyAppearance(preset, QImage(), solidImage(Qt::red), preset.timeVariants[0],
                                   preset.timeVariants[1]));
    EXPECT_EQ(engine().lastError(), QStringLiteral("One of the images couldn't be read."));
    // Covers all the failures so far: none of them reached the desktop or left a file behind, not
    // even a partial one.
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_TRUE(allRenderFiles().isEmpty());

    // No display connected: nothing is rendered or set, and the apply ends.
    screens->setScreens({});
    engine().refreshScreens();
    QCoro::waitFor(engine().applyDynamic(preset, {solidImage(Qt::red), solidImage(Qt::blue), solidImage(Qt::green)}, 1));
    // Having no display is not an error, and the message of the failed apply before it has been
    // cleared.
    EXPECT_EQ(engine().lastError(), std::nullopt);
    EXPECT_FALSE(engine().isApplying());
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_TRUE(allRenderFiles().isEmpty());
    // The displays come back so that the last case fails for its missing pictures and not for want
    // of a screen.
    screens->setScreens(smallScreens());
    engine().refreshScreens();

    // A stored preset whose image file is missing: false, and the user is told why.
    engine().setLastError(std::nullopt);
    SavedPreset stored = preset;
    stored.name = QStringLiteral("Day");
    // One of the three pictures now exists, while "v12.png" and "v18.png" still do not. A partly
    // readable preset is refused as a whole.
    stored.timeVariants[0].imageFilename = libraryImage(QStringLiteral("present.png"), Qt::red);
    engine().setPresets({stored});
    EXPECT_FALSE(QCoro::waitFor(engine().applyPreset(stored)));
    EXPECT_EQ(engine().lastError(),
              std::optional<QString>(
                  QStringLiteral("'Day' couldn't be applied because some of its pictures are missing or can't be read.")));
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_FALSE(engine().isApplying());
}

// The counterpart of the mismatch above: too few images is an error, while surplus ones are
// dropped. Three images for two variants give a HEIC file with two slices and no message.
TEST_F(DynamicApplyTest, MoreImagesThanVariantsLeavesTheExtraOut)
{
    SavedPreset preset;
    preset.id = newUuid();
    preset.isDynamic = true;
    preset.timeVariants = atHours({6, 18});
    QCoro::waitFor(engine().applyDynamic(preset, {solidImage(Qt::red), solidImage(Qt::blue), solidImage(Qt::green)}, 1));
    EXPECT_EQ(engine().lastError(), std::nullopt);
    ASSERT_EQ(desktop->current.size(), 2);
    EXPECT_EQ(heifInfo(heicBeside(desktop->current.value(11).file)).size(), 2u);
}

TEST_F(DynamicApplyTest, OneDisplayFailingLeavesTheOtherItsPicture)
{
    SavedPreset preset;
    preset.id = newUuid();
    preset.isDynamic = true;
    preset.timeVariants = atHours({6, 18});
    // The refusal concerns display 22 alone, so the apply has to go on with 11 and name only the
    // failing screen in its message.
    desktop->refuse(22, QStringLiteral("no"));
    QCoro::waitFor(engine().applyDynamic(preset, {solidImage(Qt::red), solidImage(Qt::blue)}, 1));
    EXPECT_EQ(engine().lastError(), QStringLiteral("The dynamic wallpaper couldn't be set on Right."));
    EXPECT_TRUE(desktop->current.contains(11));
    EXPECT_FALSE(desktop->current.contains(22));

    desktop->refuse(22, QString());
    // The refusal moves from the right display to the left, and the message then names Left alone.
    desktop->refuse(11, QStringLiteral("no"));
    QCoro::waitFor(engine().applyAppearance(preset, solidImage(Qt::red), solidImage(Qt::blue), preset.timeVariants[1],
                                   preset.timeVariants[0]));
    // Light/dark uses the static setter's sentence.
    EXPECT_EQ(engine().lastError(), QStringLiteral("The wallpaper couldn't be set on Left."));
}

