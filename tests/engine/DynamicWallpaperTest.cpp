/*
 * Checks the engine that writes dynamic HEIC wallpapers, from its metadata up to whole files. The
 * first tests work in memory on the choice of light and dark image, the property list coding and
 * the XMP packet. The fixture's tests write real files to a temporary folder, through one-call
 * helpers or through a DynamicWallpaperFile that takes its images in order and puts the file in
 * place at finish(). They read the results back with the inspection helpers and libheif, and
 * several list the folder to see that no temporary file stays.
 */
#include "HeicInspection.h"

#include "engine/DynamicWallpaper.h"
#include "support/BinaryPropertyList.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <future>

using namespace lunessa;
using namespace lunessa::testing;
using Case = DynamicWallpaperError::Case;

namespace {

// Flat colours spread evenly round the hue circle, so that a mixed-up order shows in the pixels.
// For a count of 3 the hues are 0, 120 and 240.
std::vector<QImage> images(int count, QSize size = {64, 48})
{
    std::vector<QImage> out;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 360 / std::max(count, 1) % 360, 200, 220));
        out.push_back(image);
    }
    return out;
}

// Top-level image `index` of the file, decoded to RGB.
QImage decodedHeifImage(const QString& file, int index)
{
    heif_context* context = heif_context_alloc();
    QImage out;
    // A null image comes back if the file cannot be read, the index is past the last image or
    // decoding fails; the caller notices by its size.
    if (heif_context_read_from_file(context, QFile::encodeName(file).constData(), nullptr).code == heif_error_Ok) {
        std::vector<heif_item_id> ids(std::size_t(heif_context_get_number_of_top_level_images(context)));
        heif_context_get_list_of_top_level_image_IDs(context, ids.data(), int(ids.size()));
        heif_image_handle* handle = nullptr;
        heif_image* image = nullptr;
        // The handle can be set even when decoding then fails, so it is released below on its own
        // test and not together with the image.
        if (index < int(ids.size()) && heif_context_get_image_handle(context, ids[std::size_t(index)], &handle).code == heif_error_Ok
            && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code == heif_error_Ok) {
            const int w = heif_image_get_width(image, heif_channel_interleaved);
            const int h = heif_image_get_height(image, heif_channel_interleaved);
            int stride = 0;
            const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            // The QImage constructor only wraps libheif's memory, which the release below frees,
            // so copy() must come first. The stride is passed because rows may be padded beyond 3
            // bytes times the width.
            out = QImage(plane, w, h, stride, QImage::Format_RGB888).copy();
            heif_image_release(image);
        }
        if (handle)
            heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return out;
}

class DynamicWallpaperTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const
    {
        // Hidden entries count because the writer's temporary files start with a dot; without that
        // flag a leftover would go unseen.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Passes only if the call throws a DynamicWallpaperError of the expected case. An exception of
    // another type is not caught here and fails the test in GoogleTest.
    static void expectError(Case expected, const std::function<void()>& call)
    {
        try {
            call();
            ADD_FAILURE() << "no error, expected " << DynamicWallpaperError::englishText(expected);
        } catch (const DynamicWallpaperError& e) {
            EXPECT_EQ(e.which(), expected) << e.what();
        }
    }
    QTemporaryDir dir;
};

} // namespace

TEST(TimeBasedMetadata, PicksTheImagesNearestNoonAndMidnight)
{
    // light and dark are image indexes, not positions in items: the only item of the first row is
    // at position 0 but gives 2. Times are fractions of a day, so 0.5 is noon.
    struct Row { std::vector<TimeBasedItem> items; qint64 light; qint64 dark; };
    const Row rows[] = {
        {{{0.3, 2}}, 2, 2},                                   // one item gives both
        {{{0.25, 0}, {0.75, 1}}, 0, 0},                       // ties keep the earlier item
        {{{0.0, 0}, {0.5, 1}, {0.95, 2}}, 1, 0},              // 0.0 is nearer midnight than 0.95
        {{{0.75, 0}, {0.25, 1}, {0.5, 2}, {0.97, 1}}, 2, 1},  // unsorted times are used as given
    };
    for (const auto& row : rows) {
        const DynamicMetadata m = timeBasedMetadata(row.items, 3);
        EXPECT_EQ(m.timeItems, std::optional(row.items));
        ASSERT_TRUE(m.appearance);
        EXPECT_EQ(m.appearance->lightIndex, row.light);
        EXPECT_EQ(m.appearance->darkIndex, row.dark);
        EXPECT_FALSE(m.solarItems);
    }
}

TEST(DynamicMetadataCoding, RoundTripsAndLeavesAbsentFieldsOut)
{
    DynamicMetadata full;
    full.solarItems = std::vector<SolarItem>{{-12.5, 270.25, 1}};
    // A third has no exact binary form and the comparison is exact, so a coder that shortened its
    // reals would fail here.
    full.timeItems = std::vector<TimeBasedItem>{{0.0, 0}, {1.0 / 3.0, 1}};
    full.appearance = AppearanceInfo{1, 0};
    EXPECT_EQ(decodeDynamicMetadata(encodeBinaryPropertyList(full)), std::optional(full));

    // Metadata with nothing set is still a valid property list and decodes to an empty value;
    // std::nullopt is kept for data that is refused.
    const QByteArray empty = encodeBinaryPropertyList(DynamicMetadata{});
    EXPECT_TRUE(empty.startsWith("bplist00"));
    EXPECT_EQ(decodeDynamicMetadata(empty), std::optional(DynamicMetadata{}));
    EXPECT_EQ(decodeAppearanceInfo(encodeBinaryPropertyList(AppearanceInfo{3, 4})), std::optional(AppearanceInfo{3, 4}));
    EXPECT_FALSE(decodeAppearanceInfo(QByteArray("not a property list")));

    // Sound appearance indexes beside 20 arrays that each hold the next twice:
    // a picture's metadata that would build 2^20 values is refused unread.
    const QByteArray doubling = binaryPropertyList(
        QList<QByteArray>{QByteArray("\xD2\x01\x02\x03\x08"), QByteArray("\x52" "ap"), QByteArray("\x51x"),
                          QByteArray("\xD2\x04\x05\x06\x07"), QByteArray("\x51" "d"), QByteArray("\x51l"),
                          QByteArray("\x10\x00", 2), QByteArray("\x10\x01")}
        + doublingArrayObjects(20, 8));
    EXPECT_EQ(decodeDynamicMetadata(doubling), std::nullopt);
    // One 64 KiB data object referred to 19,000 times: 85 KB that libplist
    // would copy into more than a GB.
    EXPECT_EQ(decodeDynamicMetadata(sharedBlob(0x4, 64 * 1024, 19000)), std::nullopt);
    // The same appearance part without the arrays is accepted, so the first refusal above is due
    // to the arrays. The hex escapes stand apart from the letters after them, since an escape
    // would swallow a following a or d as a further digit. The explicit length 2 is needed because
    // QByteArray would otherwise end the text at the zero byte.
    EXPECT_EQ(decodeDynamicMetadata(binaryPropertyList(
                  QList<QByteArray>{QByteArray("\xD1\x01\x02"), QByteArray("\x52" "ap"),
                                    QByteArray("\xD2\x03\x04\x05\x06"), QByteArray("\x51" "d"),
                                    QByteArray("\x51l"), QByteArray("\x10\x00", 2), QByteArray("\x10\x01")})),
              std::optional(DynamicMetadata{std::nullopt, std::nullopt, AppearanceInfo{0, 1}}));
}

TEST(DesktopXmpPacket, HoldsOneLineOfBase64UnderTheDesktopNamespace)
{
    // 96 items make the base64 far longer than the usual 76-column line, so an encoder that wraps
    // would be caught by the newline check.
    std::vector<TimeBasedItem> items;
    items.reserve(96);
    // k * 15 is in minutes and a day has 1440 of them: item 48 is 720 / 1440.0 = 0.5. The divisor
    // must be floating point, or every time would come out as 0.
    for (int k = 0; k < 96; ++k)
        items.push_back({k * 15 / 1440.0, k % 3});
    const QByteArray plist = encodeBinaryPropertyList(timeBasedMetadata(items, 3));
    const QByteArray packet = desktopXmpPacket(QStringLiteral("h24"), plist);
    EXPECT_TRUE(packet.contains("xmlns:apple_desktop=\"http://ns.apple.com/namespace/1.0/\""));
    EXPECT_TRUE(packet.contains("<apple_desktop:h24>" + plist.toBase64() + "</apple_desktop:h24>"));
    EXPECT_FALSE(packet.contains('\n'));
    EXPECT_THROW(desktopXmpPacket(QStringLiteral("not a name"), plist), DynamicWallpaperError);
}

TEST_F(DynamicWallpaperTest, TimeBasedFileCarriesItsScheduleOnThePrimaryImage)
{
    // Different widths show that the images keep their order.
    std::vector<QImage> imgs = images(3);
    imgs[1] = imgs[1].scaled(48, 48);
    imgs[2] = imgs[2].scaled(33, 47);  // odd sizes must survive 4:2:0 coding
    const std::vector<TimeBasedItem> items{{0.75, 0}, {0.25, 1}, {0.5, 2}};
    const QString file = path(QStringLiteral("42_1700000000000.heic"));
    makeTimeBasedWallpaper(imgs, items, file);

    const auto info = heifInfo(file);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].size, QStringLiteral("64x48"));
    EXPECT_EQ(info[1].size, QStringLiteral("48x48"));
    EXPECT_EQ(info[2].size, QStringLiteral("33x47"));
    EXPECT_TRUE(info[0].primary && info[0].hasXmp);
    EXPECT_FALSE(info[1].primary || info[1].hasXmp || info[2].primary || info[2].hasXmp);
    expectColourDescriptionAndBrandsOnce(file, 3);

    // 0.75 and 0.25 are equally far from midnight, so the earlier item wins and image 0 is dark;
    // 0.5 is noon, so image 2 is light. The helper takes dark before light.
    EXPECT_EQ(desktopProperty(file, QStringLiteral("H24")), h24Json(items, 0, 2));
    EXPECT_EQ(desktopProperty(file, QStringLiteral("Apr")), QJsonValue(QJsonValue::Undefined));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("42_1700000000000.heic")});
}

TEST_F(DynamicWallpaperTest, ImagesCodedSideBySideGoInInTheOrderAdded)
{
    // Coded at once on three threads, finishing in any order; added in order.
    std::vector<QImage> imgs = images(3);
    imgs[1] = imgs[1].scaled(40, 30);
    imgs[2] = imgs[2].scaled(31, 17);
    const std::vector<TimeBasedItem> items{{0.0, 0}, {0.5, 1}, {0.75, 2}};
    const QString file = path(QStringLiteral("3_3.heic"));
    auto writer = DynamicWallpaperFile::timeBased(items, 3, file);
    std::vector<std::future<HeicWriter::Coded>> coding;
    coding.reserve(3);
    // Started as 2, 1, 0 to go against the file order. k is captured by value because the loop
    // changes it while the tasks run; the writer and the images are shared by reference and
    // outlive the tasks.
    for (qsizetype k = 2; k >= 0; --k)
        coding.push_back(std::async(std::launch::async, [&, k] { return writer->encode(imgs[std::size_t(k)], k); }));
    std::vector<HeicWriter::Coded> coded;
    coded.reserve(coding.size());
    // get() waits for its task and rethrows what encode() threw. All results are in hand before
    // the first add().
    for (auto& c : coding)
        coded.push_back(c.get());
    // coded holds images 2, 1, 0, so walking it backwards adds 0, 1, 2.
    for (auto it = coded.rbegin(); it != coded.rend(); ++it)
        writer->add(*it);
    writer->finish();

    const auto info = heifInfo(file);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].size, QStringLiteral("64x48"));
    EXPECT_EQ(info[1].size, QStringLiteral("40x30"));
    EXPECT_EQ(info[2].size, QStringLiteral("31x17"));
    EXPECT_TRUE(info[0].primary && info[0].hasXmp);
    EXPECT_FALSE(info[1].hasXmp || info[2].hasXmp);
    expectColourDescriptionAndBrandsOnce(file, 3);
    EXPECT_EQ(desktopProperty(file, QStringLiteral("H24")), h24Json(items, 0, 1));
    // The decoded pixels are the images', image by image.
    for (int k = 0; k < 3; ++k) {
        const QImage decoded = decodedHeifImage(file, k);
        ASSERT_EQ(decoded.size(), imgs[std::size_t(k)].size()) << k;
        // Each image is one flat colour, so a single pixel will do, and (5, 5) lies inside even
        // the 31x17 one. The margin of 12 allows for lossy coding, yet a swap would show: hue 0
        // has a red of 220, hue 120 one of about 47.
        const QColor want = imgs[std::size_t(k)].pixelColor(5, 5), got = decoded.pixelColor(5, 5);
        EXPECT_NEAR(got.red(), want.red(), 12) << k;
        EXPECT_NEAR(got.green(), want.green(), 12) << k;
        EXPECT_NEAR(got.blue(), want.blue(), 12) << k;
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("3_3.heic")});  // no scratch file left behind
}

TEST_F(DynamicWallpaperTest, EncoderThreadsLeaveTheFileAsItIs)
{
    // Detail in every block and many rows of blocks, so that threads share
    // the rows; the file must be the same byte for byte.
    QImage detailed(640, 360, QImage::Format_RGB32);
    for (int y = 0; y < detailed.height(); ++y)
        for (int x = 0; x < detailed.width(); ++x)
            detailed.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 251, (x ^ y) % 256));
    const std::vector<TimeBasedItem> items{{0.0, 0}};
    QList<QByteArray> files;
    for (const int threads : {0, 1, 2}) {
        const QString file = path(QStringLiteral("t%1.heic").arg(threads));
        auto writer = DynamicWallpaperFile::timeBased(items, 1, file);
        writer->add(writer->encode(detailed, 0, threads));
        writer->finish();
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        files.append(read.readAll());
    }
    // Three empty files would also compare equal, so emptiness is ruled out first.
    EXPECT_FALSE(files[0].isEmpty());
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
}

TEST_F(DynamicWallpaperTest, RotatingScheduleWritesEveryTurn)
{
    // Three images in 15-minute turns from midnight: 96 items.
    std::vector<TimeBasedItem> items;
    items.reserve(96);
    for (int k = 0; k < 96; ++k)
        items.push_back({k * 15 / 1440.0, k % 3});
    const QString file = path(QStringLiteral("rotating.heic"));
    // The 3 counts images, not items: the 96 items share them.
    auto writer = DynamicWallpaperFile::timeBased(items, 3, file);
    for (const QImage& image : images(3))
        writer->addImage(image);
    EXPECT_FALSE(QFile::exists(file));  // nothing in place before finish()
    writer->finish();

    const auto info = heifInfo(file);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_TRUE(info[0].primary && info[0].hasXmp);
    // Light: 0.5 is item 48 (48 % 3 = 0); dark: 0.0 is item 0.
    EXPECT_EQ(desktopProperty(file, QStringLiteral("H24")), h24Json(items, 0, 0));
}

TEST_F(DynamicWallpaperTest, LightDarkFileHasOnlyTheAppearanceIndexes)
{
    const QString file = path(QStringLiteral("7_1.heic"));
    writeAppearanceHEIC(images(2), 1, 0, QStringLiteral("apr"), file);

    const auto info = heifInfo(file);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_TRUE(info[0].primary && info[0].hasXmp);
    EXPECT_FALSE(info[1].primary || info[1].hasXmp);
    expectColourDescriptionAndBrandsOnce(file, 2);
    EXPECT_EQ(desktopProperty(file, QStringLiteral("Apr")), appearanceJson(1, 0));
    EXPECT_EQ(desktopProperty(file, QStringLiteral("H24")), QJsonValue(QJsonValue::Undefined));

    // A second write replaces the file.
    writeAppearanceHEIC(images(2), 0, 1, QStringLiteral("apr"), file);
    // The indexes were swapped between the two writes, so the old content could not pass for the
    // new.
    EXPECT_EQ(desktopProperty(file, QStringLiteral("Apr")), appearanceJson(0, 1));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("7_1.heic")});
}

TEST_F(DynamicWallpaperTest, RefusedInputWritesNothing)
{
    const QString file = path(QStringLiteral("1_1.heic"));
    expectError(Case::noImages, [&] { makeTimeBasedWallpaper({}, {{0.5, 0}}, file); });
    expectError(Case::noImages, [&] { makeTimeBasedWallpaper(images(2), {}, file); });
    // Two images allow the indexes 0 and 1, so 2 and, in the next call, -1 are out of range.
    expectError(Case::countMismatch, [&] { makeTimeBasedWallpaper(images(2), {{0.1, 0}, {0.5, 2}}, file); });
    expectError(Case::countMismatch, [&] { makeTimeBasedWallpaper(images(2), {{0.1, -1}}, file); });
    expectError(Case::metadataCreationFailed,
                [&] { writeAppearanceHEIC(images(2), 1, 0, QStringLiteral("a r"), file); });
    expectError(Case::fileWriteFailed, [&] {
        writeAppearanceHEIC(images(2), 1, 0, QStringLiteral("apr"), path(QStringLiteral("missing/1_1.heic")));
    });
    expectError(Case::finalizationFailed, [&] { DynamicWallpaperFile(AppearanceInfo{1, 0}, QStringLiteral("apr"), file).finish(); });
    {
        // Abandoned after an image: no file, no temporary file.
        DynamicWallpaperFile abandoned(AppearanceInfo{1, 0}, QStringLiteral("apr"), file);
        // The block ends without finish(), so cleaning up is left to the destructor.
        abandoned.addImage(images(1).front());
    }
    // The cases above share this folder and nothing empties it between them, so this one check
    // covers them all.
    EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
}

TEST_F(DynamicWallpaperTest, FailedReplaceRemovesTheTemporaryFileAndKeepsTheTarget)
{
    const QString target = path(QStringLiteral("busy.heic"));
    // A file cannot be renamed over a directory, and the child keeps the directory from being
    // removed as an empty one.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    expectError(Case::fileWriteFailed, [&] { writeAppearanceHEIC(images(2), 1, 0, QStringLiteral("apr"), target); });
    EXPECT_EQ(entries(), QStringList{QStringLiteral("busy.heic")});
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/inside")));
}

TEST_F(DynamicWallpaperTest, StaleTemporaryFilesOfTheTargetOnlyAreRemoved)
{
    const QStringList stale{QStringLiteral(".9_5.heic.0F6D3E38-1111-4E2B-A5C2-0123456789AB.tmp"),
                            QStringLiteral(".9_5.heic.anything.tmp")};
    // Near misses, each off in one part of the pattern: a further suffix, a target whose name
    // merely begins alike, another target, and no leading dot.
    const QStringList kept{QStringLiteral(".9_5.heic.0F6D3E38-1111-4E2B-A5C2-0123456789AB.tmp.part"),
                           QStringLiteral(".9_50.heic.X.tmp"), QStringLiteral(".8_5.heic.X.tmp"),
                           QStringLiteral("9_5.heic.X.tmp")};
    for (const QString& name : stale + kept) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString target = path(QStringLiteral("9_5.heic"));
    writeAppearanceHEIC(images(2), 1, 0, QStringLiteral("apr"), target);

    QStringList expected = kept;
    expected << QStringLiteral("9_5.heic");
    expected.sort();
    EXPECT_EQ(entries(), expected);

    const QString tmp = temporaryFileFor(target);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.9_5\\.heic\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"))
                    .match(QFileInfo(tmp).fileName())
                    .hasMatch())
        << tmp.toStdString();
    // With the temporary file beside its target, a final rename stays within one file system and
    // can replace the target in one step.
    EXPECT_EQ(QFileInfo(tmp).absolutePath(), QFileInfo(target).absolutePath());
}
