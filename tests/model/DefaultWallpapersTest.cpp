/*
 * Checks that install copies the bundled wallpapers into a library folder and returns one preset
 * for each image it copied, in the order of entries(). The first install uses the real bundle; the
 * others use small folders made on the spot, where images are missing or unreadable. The canvas
 * passed in decides the scale of each preset, and a failed copy shows as a shorter list.
 */
#include "model/DefaultWallpapers.h"
#include "model/LibraryFileNames.h"
#include "platform/formats/Uuid.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunessa;
namespace DW = lunessa::DefaultWallpapers;

namespace {

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves the function with a plain return, so the helper has to be void. A failure
// ends the helper and not the test that called it.
void writeJpeg(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "jpeg"));
}

} // namespace

TEST(DefaultWallpapers, EntriesNameTheThreeImages)
{
    const QList<DW::Entry> expected{
        {QStringLiteral("tarnwick_baum-datenregen"), QStringLiteral("Tree in Data Rain")},
        {QStringLiteral("tarnwick_horizont-netzwerk"), QStringLiteral("Network Horizon")},
        {QStringLiteral("tarnwick_wolkenmeer-sternennetz"), QStringLiteral("Sea of Clouds")},
    };
    EXPECT_EQ(DW::entries(), expected);
}

TEST(DefaultWallpapers, InstallsTheBundledImagesIntoANewFolder)
{
    QTemporaryDir dir;
    // None of these three folders exists yet, so install has to create the whole chain.
    const QString library = dir.filePath(QStringLiteral("a/b/Lunessa"));
    const auto presets = DW::install(library, QString::fromLatin1(DW::kBundle), QRectF(-2560, 0, 7680, 2160));
    ASSERT_EQ(presets.size(), 3);

    // A stored name is an upper-case UUID, an underscore and the resource name, which lets the
    // checks below take both parts out again.
    const QRegularExpression storedName(
        QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})_(.+)\\.jpg$"));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const SavedPreset& p = presets[i];
        const DW::Entry& entry = DW::entries()[i];
        EXPECT_EQ(p.name, entry.name);
        const auto m = storedName.match(p.imageFilename);
        ASSERT_TRUE(m.hasMatch()) << p.imageFilename.toStdString();
        EXPECT_EQ(m.captured(2), entry.resource);
        EXPECT_NE(parseUuid(m.captured(1)), std::optional(p.id));  // the preset has an id of its own

        const QString copy = QDir(library).filePath(p.imageFilename);
        const QString resource = QString::fromLatin1(DW::kBundle) + QLatin1Char('/') + entry.resource + QStringLiteral(".jpg");
        EXPECT_EQ(readAll(copy), readAll(resource));
        // A copy made from a read-only source, as Qt resources are, stays read-only unless its
        // permissions are changed.
        EXPECT_TRUE(QFileInfo(copy).isWritable());
        files << p.imageFilename;

        // Each image is wide enough for three displays and modest on disk.
        const auto size = DW::imagePixelSize(resource);
        ASSERT_TRUE(size);
        EXPECT_GE(size->width(), 7680);
        EXPECT_LT(QFileInfo(resource).size(), 4 * 1024 * 1024);

        // The larger of the two ratios is used, so the image covers the canvas in both directions
        // and may run over in one.
        EXPECT_DOUBLE_EQ(p.scale, std::max(7680 / size->width(), 2160 / size->height()));
        EXPECT_EQ(p.offsetX, 0);
        EXPECT_EQ(p.offsetY, 0);
        EXPECT_EQ(p.previewScale, 1);
        EXPECT_FALSE(p.isFlipped || p.isDynamic || p.isAppearanceBased);
        EXPECT_TRUE(p.timeVariants.isEmpty());
        EXPECT_FALSE(p.rotationMinutes);
        EXPECT_EQ(p.wallpaperType(), WallpaperType::standard);
    }
    // The presets follow the order of entries(), but the names start with UUIDs, so both lists are
    // sorted by name. Their equality also shows that nothing else was left in the folder.
    files.sort();
    EXPECT_EQ(QDir(library).entryList(QDir::Files, QDir::Name), files);
}

// For a 5120 x 1440 canvas the 3840 x 2160 image needs max(1.33, 0.67) = 1.33 and the square one
// max(2.56, 0.72) = 2.56. No canvas, or one without width, gives 1.
TEST(DefaultWallpapers, ScaleCoversTheCanvasOrIsOne)
{
    QTemporaryDir bundle;
    writeJpeg(bundle.filePath(QStringLiteral("tarnwick_baum-datenregen.jpg")), {3840, 2160});
    writeJpeg(bundle.filePath(QStringLiteral("tarnwick_wolkenmeer-sternennetz.jpg")), {2000, 2000});

    // The field third belongs to the third entry, which is the second preset here because the
    // middle image is missing.
    struct Case { std::optional<QRectF> canvas; double first; double third; };
    const Case cases[] = {
        {QRectF(0, 0, 5120, 1440), 5120.0 / 3840.0, 5120.0 / 2000.0},
        {QRectF(0, 0, 1000, 2000), std::max(1000.0 / 3840, 2000.0 / 2160), 1.0},
        {std::nullopt, 1.0, 1.0},
        {QRectF(0, 0, 0, 1440), 1.0, 1.0},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the copies of one run away from the next.
        QTemporaryDir library;
        const auto presets = DW::install(library.path(), bundle.path(), c.canvas);
        // The second image is missing from this bundle: the others keep their order.
        ASSERT_EQ(presets.size(), 2);
        EXPECT_EQ(presets[0].name, QStringLiteral("Tree in Data Rain"));
        EXPECT_EQ(presets[1].name, QStringLiteral("Sea of Clouds"));
        EXPECT_DOUBLE_EQ(presets[0].scale, c.first);
        EXPECT_DOUBLE_EQ(presets[1].scale, c.third);
    }
}

TEST(DefaultWallpapers, UnreadableSizeGivesScaleOneAndAnUnwritableFolderNothing)
{
    QTemporaryDir bundle;
    QFile bogus(bundle.filePath(QStringLiteral("tarnwick_horizont-netzwerk.jpg")));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a picture");
    // Closing flushes the buffered bytes, so install finds them in the file.
    bogus.close();

    QTemporaryDir library;
    const auto presets = DW::install(library.path(), bundle.path(), QRectF(0, 0, 5120, 1440));
    // The file is still copied and gets its preset; only the scale falls back to 1, since no pixel
    // size can be read from it.
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets[0].name, QStringLiteral("Network Horizon"));
    EXPECT_EQ(presets[0].scale, 1.0);

    // A regular file where a parent folder should be: nothing can be copied.
    const QString blocked = library.filePath(QStringLiteral("file"));
    // Opening for writing is enough to create the empty file that stands in the way.
    QFile block(blocked);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    EXPECT_TRUE(DW::install(blocked + QStringLiteral("/Lunessa"), QString::fromLatin1(DW::kBundle), std::nullopt).isEmpty());
}
