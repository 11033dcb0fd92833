/*
 * Checks the reading side of the image code: sizes after EXIF orientation, whole decodes,
 * previews, size limits and the choice of files by extension. Small generators build the inputs in
 * memory, down to hand-made EXIF, TIFF and PNG bytes, and the fixture writes them into a temporary
 * folder of its own. The usual path is to draw a test card, encode it, write it and read it back
 * by path, then probe pixels whose colour is known. Colours are compared with a tolerance, because
 * several of the formats are lossy.
 */
#include "model/ImageFiles.h"
#include "support/GeneratedJpeg.h"
#include "platform/images/HeicWriter.h"
#include "platform/system/ReadProgress.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace lunessa;

namespace {

// 4:1 test card: red left half, blue right half, a green square at the top-left
// corner, so every turn and mirror shows.
QImage testCard(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    // Painted last because it covers part of the red half; its side is half the height of the
    // card.
    p.fillRect(0, 0, h / 2, h / 2, Qt::green);
    return image;
}

// Encodes in memory, so that a caller can still change the bytes before they go to disk. The high
// quality keeps lossy formats within the tolerance of near().
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Inserts an EXIF block holding only the orientation right after the JPEG's
// start-of-image marker.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray tiff;
    // The length is given because the literal contains a NUL, at which a plain conversion would
    // stop.
    tiff.append("MM\0*", 4);
    const auto be32 = [&](quint32 v) { char b[4]; qToBigEndian(v, b); tiff.append(b, 4); };
    const auto be16 = [&](quint16 v) { char b[2]; qToBigEndian(v, b); tiff.append(b, 2); };
    // Offsets count from the start of the TIFF header. The byte-order mark and magic number take 4
    // bytes and this offset another 4, so the directory begins at 8.
    be32(8);           // offset of IFD0
    be16(1);           // one entry
    be16(0x0112);      // Orientation
    be16(3);           // SHORT
    be32(1);           // count
    // A SHORT sits at the front of the 4-byte value field, so the padding has to come after it,
    // not before.
    be16(orientation);
    be16(0);           // padding of the value field
    be32(0);           // no next IFD
    QByteArray app1("Exif\0\0", 6);
    app1 += tiff;
    QByteArray segment("\xFF\xE1", 2);
    char len[2];
    // The segment length counts its own two bytes but not the marker. Here the TIFF part has 8 + 2
    // + 12 + 4 = 26 bytes, "Exif" with its two NULs adds 6, and the length written is 34.
    qToBigEndian(quint16(app1.size() + 2), len);
    segment.append(len, 2);
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A little-endian TIFF with one uncompressed grey page per size.
QByteArray multiPageTiff(const QList<QSize>& pages)
{
    QByteArray out("II*\0", 4);
    const auto put32 = [](QByteArray& b, quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
    const auto put16 = [](QByteArray& b, quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
    put32(out, 8);
    // Each page is a directory followed directly by its pixels. For a first page of 10 x 8 the
    // directory starts at 8 and takes 2 + 8 * 12 + 4 = 102 bytes, the pixels start at 110 and take
    // 80, and the next directory starts at 190.
    for (int i = 0; i < pages.size(); ++i) {
        const QSize s = pages[i];
        const quint32 ifdStart = quint32(out.size());
        // Has to match the number of entry() calls below, since the directory size and the offsets
        // after it are derived from it.
        const int entries = 8;
        const quint32 ifdSize = 2 + entries * 12 + 4;
        const quint32 dataStart = ifdStart + ifdSize;
        const quint32 dataSize = quint32(s.width() * s.height());
        const bool last = i + 1 == pages.size();
        const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
            put16(out, tag);
            put16(out, type);
            put32(out, 1);
            // A 16-bit value fills only the first half of the 4-byte field, so two zero bytes
            // complete it.
            if (type == 3) { put16(out, quint16(value)); put16(out, 0); } else { put32(out, value); }
        };
        put16(out, entries);
        // TIFF wants the entries of a directory in ascending order of their tags.
        entry(256, 4, quint32(s.width()));   // ImageWidth
        entry(257, 4, quint32(s.height()));  // ImageLength
        entry(258, 3, 8);                    // BitsPerSample
        entry(259, 3, 1);                    // no compression
        entry(262, 3, 1);                    // black is zero
        entry(273, 4, dataStart);            // StripOffsets
        entry(278, 4, quint32(s.height()));  // RowsPerStrip
        entry(279, 4, dataSize);             // StripByteCounts
        // Zero ends the chain of pages; any other value has to be the exact offset at which the
        // next round starts to write.
        put32(out, last ? 0 : dataStart + dataSize);
        out.append(QByteArray(int(dataSize), char(0x80 + i)));
    }
    return out;
}

// A PNG whose header declares the given size and whose pixel data is missing.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    // Starts from a valid one-pixel file and overwrites only the two sizes: the width at 8 + 4 + 4
    // = 16 and the height 4 bytes later.
    QByteArray png = encode(tiny, "png");
    // IHDR data starts after the 8-byte signature, 4-byte length and "IHDR".
    char b[4];
    qToBigEndian(w, b);
    png.replace(16, 4, QByteArray(b, 4));
    qToBigEndian(h, b);
    png.replace(20, 4, QByteArray(b, 4));
    return png;  // the CRC no longer matches: a reader must still refuse cleanly
}

// Each channel may be off by up to 39, which absorbs lossy coding, while the pure colours of the
// card are 255 apart in two channels and cannot be confused. Alpha is not compared.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40
        && std::abs(qBlue(a) - b.blue()) < 40;
}

// GoogleTest builds a new fixture for each test, so each gets an empty folder that is removed
// along with it, and file names may repeat between tests.
class ImageFilesTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        QString path = dir.filePath(name);
        // The file is closed when the function returns, so the bytes are on disk before the caller
        // uses the path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // HEIC files come from the project's HeicWriter, whereas encode() depends on the formats that
    // Qt's image plugins can write.
    QString writeHeic(const QString& name, const QImage& image)
    {
        HeicWriter writer(HeicWriter::Options{50, "ultrafast"});
        EXPECT_TRUE(writer.addImage(image)) << writer.errorString().toStdString();
        QString path = dir.filePath(name);
        EXPECT_TRUE(writer.writeToFile(path)) << writer.errorString().toStdString();
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageFilesTest, OrientationFromExifTurnsSizeAndPixels)
{
    const QByteArray jpeg = encode(testCard(160, 80), "jpeg");
    // The expected points follow from the stored point (5, 5) in 160 x 80. A half turn gives (159
    // - 5, 79 - 5) = (154, 74). Orientation 6 turns the picture clockwise and gives (79 - 5, 5) =
    // (74, 5); orientation 8 turns it the other way and gives (5, 159 - 5) = (5, 154).
    struct Case { quint16 orientation; QSizeF shown; QPoint green; };
    // The green corner is stored top-left; after the turn it lands elsewhere.
    const Case cases[] = {
        {1, {160, 80}, {5, 5}},
        {3, {160, 80}, {154, 74}},
        {6, {80, 160}, {74, 5}},
        {8, {80, 160}, {5, 154}},
    };
    for (const auto& c : cases) {
        const QString path = write(QStringLiteral("o%1.jpg").arg(c.orientation), withExifOrientation(jpeg, c.orientation));
        EXPECT_EQ(orientedPixelSize(path), std::optional<QSizeF>(c.shown)) << c.orientation;
        const QImage image = loadImage(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(largestPixelSize(image), c.shown) << c.orientation;
        EXPECT_TRUE(near(image.pixel(c.green), Qt::green)) << c.orientation;

        // The longer side shrinks from 160 to 40, so the expected size and the green point are
        // both divided by 4. The limit applies to the picture as shown, after the turn.
        const auto thumb = makeThumbnail(path, 40, false);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(QSizeF(thumb->size()), c.shown / 4) << c.orientation;
        EXPECT_TRUE(near(thumb->pixel(c.green / 4), Qt::green)) << c.orientation;
    }
}

TEST_F(ImageFilesTest, ThumbnailsNeverExceedTheSource)
{
    const QImage card = testCard(64, 32);
    // The JPEG is tagged with orientation 6, so it is shown as 32 x 64 and puts the longer side
    // upright, unlike the other files.
    const QString files[] = {
        write(QStringLiteral("card.png"), encode(card, "png")),
        write(QStringLiteral("card.jpg"), withExifOrientation(encode(card, "jpeg"), 6)),
        writeHeic(QStringLiteral("card.heic"), card),
        write(QStringLiteral("card.webp"), encode(card, "webp")),
        write(QStringLiteral("card.tif"), encode(card, "tiff")),
    };
    for (const QString& path : files) {
        const auto shown = orientedPixelSize(path);
        ASSERT_TRUE(shown) << path.toStdString();
        // 63, 64 and 65 bracket the longer side of the source, and 5000 would enlarge it if
        // nothing stopped that. At 1 the shape is lost to rounding, as a 1 x 1 result has ratio 1
        // instead of 2, hence the wide tolerance for small limits.
        for (const int max : {1, 16, 63, 64, 65, 5000}) {
            const auto thumb = makeThumbnail(path, max, false);
            ASSERT_TRUE(thumb) << path.toStdString() << " " << max;
            const QSize s = thumb->size();
            EXPECT_LE(std::max(s.width(), s.height()), std::min(max, 64)) << path.toStdString() << " " << max;
            EXPECT_LE(s.width(), shown->width());
            EXPECT_LE(s.height(), shown->height());
            // Same shape as the source (within rounding).
            EXPECT_NEAR(double(s.width()) / std::max(s.height(), 1), shown->width() / shown->height(),
                        max < 16 ? 2.0 : 0.1);
        }
        // A limit of 0 gives no thumbnail at all, not an empty image.
        EXPECT_FALSE(makeThumbnail(path, 0, false));
    }
}

// WebP and TIFF previews are reduced while they are decoded: the same picture
// as the whole decode scaled down, in the file's colour space turned sRGB,
// from lossy and lossless WebP files and from RGB, RGBA and grey TIFF files.
TEST_F(ImageFilesTest, WebpAndTiffPreviewsMatchTheWholePictureScaled)
{
    QImage card = testCard(640, 320);
    // setColorSpace only attaches the profile and leaves the pixel values alone, so converting to
    // sRGB is left to the reader.
    card.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    struct Case {
        const char* format;
        int quality;
        QImage::Format pixels;
    };
    const Case cases[] = {{"webp", 90, QImage::Format_RGB32},
                          {"webp", 100, QImage::Format_RGB32},
                          {"tiff", 0, QImage::Format_RGB32},
                          {"tiff", 0, QImage::Format_ARGB32},
                          {"tiff", 0, QImage::Format_Grayscale8}};
    for (const Case& c : cases) {
        // Quality and pixel format are both part of the name, because the cases share formats and
        // would otherwise overwrite each other's files.
        const QString name = QStringLiteral("card-%1-%2.%3").arg(c.quality).arg(int(c.pixels)).arg(c.format);
        SCOPED_TRACE(name.toStdString());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, c.format);
        writer.setQuality(c.quality);
        ASSERT_TRUE(writer.write(card.convertToFormat(c.pixels)));
        const QString path = write(name, bytes);
        const auto thumb = makeThumbnail(path, 160, false);
        ASSERT_TRUE(thumb);
        ASSERT_EQ(thumb->size(), QSize(160, 80));
        QImage whole = loadImage(path);
        // The grey file is compared as it was decoded; only the colour files are required to carry
        // a profile and are converted.
        if (c.pixels != QImage::Format_Grayscale8) {
            ASSERT_TRUE(whole.colorSpace().isValid()) << "the writer kept the profile";
            whole.convertToColorSpace(QColorSpace::SRgb);
        }
        // 640 x 320 to 160 x 80 is exactly a quarter each way, so ignoring the aspect ratio
        // distorts nothing.
        const QImage expected = whole.scaled(160, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // In the preview the green square covers 40 x 40 and the halves meet at x = 80, so these
        // points lie in green, red and blue, clear of the edges where two scaling methods may
        // differ.
        for (const QPoint at : {QPoint(10, 10), QPoint(60, 60), QPoint(140, 40)}) {
            const QRgb got = thumb->pixel(at);
            const QRgb want = expected.pixel(at);
            EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want))
                          + std::abs(qBlue(got) - qBlue(want)),
                      12)
                << "at " << at.x() << "," << at.y();
        }
    }
}

// A HEIC preview is scaled straight from libheif's decode: it must look as
// the whole picture scaled does, opaque or with alpha.
TEST_F(ImageFilesTest, HeicPreviewsMatchTheWholePictureScaled)
{
    QImage translucent(640, 320, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the translucent gradient is blended over what is
    // there, so the image has to be cleared first.
    translucent.fill(Qt::transparent);
    {
        QPainter p(&translucent);
        QLinearGradient fade(0, 0, 640, 0);
        fade.setColorAt(0, QColor(255, 160, 0, 255));
        fade.setColorAt(1, QColor(0, 80, 255, 40));
        p.fillRect(0, 0, 640, 320, fade);
    }
    const QString png = dir.filePath(QStringLiteral("translucent.png"));
    ASSERT_TRUE(translucent.save(png, "PNG"));
    const QString withAlpha = dir.filePath(QStringLiteral("translucent.heic"));
    // The file with alpha is made by libheif's heif-enc tool, which has to be on the PATH.
    // QProcess::execute returns a negative number when the program cannot start or crashes, so
    // those cases fail here too.
    ASSERT_EQ(QProcess::execute(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"),
                                                              QStringLiteral("-o"), withAlpha, png}),
              0);
    const QString paths[] = {writeHeic(QStringLiteral("card.heic"), testCard(640, 320)), withAlpha};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto thumb = makeThumbnail(path, 160, false);
        ASSERT_TRUE(thumb);
        ASSERT_EQ(thumb->size(), QSize(160, 80));
        // With premultiplied pixels a colour counts only as far as it is visible, so differences
        // in the colour of nearly transparent pixels weigh little.
        const QImage got = thumb->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = loadImage(path)
                                    .scaled(160, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The last point lies in the faint end of the gradient, where alpha is down to about 53,
        // and the others in the stronger part.
        for (const QPoint at : {QPoint(10, 10), QPoint(60, 60), QPoint(100, 20), QPoint(150, 70)}) {
            const QRgb g = got.pixel(at);
            const QRgb w = expected.pixel(at);
            EXPECT_LE(std::abs(qRed(g) - qRed(w)) + std::abs(qGreen(g) - qGreen(w)) + std::abs(qBlue(g) - qBlue(w))
                          + std::abs(qAlpha(g) - qAlpha(w)),
                      12)
                << "at " << at.x() << "," << at.y();
        }
    }
}

// Whole-picture reads go one at a time: one that waits its turn behind a
// large picture must still see the run move, so every read that ends ticks
// the progress of whoever watches it.
TEST_F(ImageFilesTest, EveryPreviewReadThatEndsTicksItsWatcher)
{
    const QString paths[] = {writeHeic(QStringLiteral("piece.heic"), testCard(96, 48)),
                             write(QStringLiteral("card.png"), encode(testCard(96, 48), "png"))};
    for (const QString& path : paths) {
        // A new counter for each file keeps the ticks of one read from vouching for the next.
        ReadProgress progress;
        {
            // The watch has to be in place before the read starts. It ends with the block, while
            // the counter declared outside lives on to be checked.
            const ReadProgressScope watched(&progress);
            ASSERT_TRUE(makeThumbnail(path, 32, false)) << path.toStdString();
        }
        EXPECT_GT(progress.ticks.load(), 0u) << path.toStdString();
    }
}

TEST_F(ImageFilesTest, HeicInputReadsLikeAnyOtherImage)
{
    const QString path = writeHeic(QStringLiteral("card.heic"), testCard(96, 48));
    EXPECT_EQ(orientedPixelSize(path), std::optional<QSizeF>(QSizeF(96, 48)));
    const QImage image = loadImage(path);
    // Stops here on a wrong size, since the points below may lie outside a smaller image.
    ASSERT_EQ(image.size(), QSize(96, 48));
    EXPECT_TRUE(near(image.pixel(4, 4), Qt::green));
    // The green square is 24 pixels high on this card, so y = 40 lies below it, in the plain red
    // half.
    EXPECT_TRUE(near(image.pixel(40, 40), Qt::red));
    EXPECT_TRUE(near(image.pixel(90, 40), Qt::blue));
}

TEST_F(ImageFilesTest, FlippedThumbnailMirrorsLeftAndRight)
{
    const QString path = write(QStringLiteral("card.png"), encode(testCard(64, 32), "png"));
    const auto plain = makeThumbnail(path, 32, false);
    const auto flipped = makeThumbnail(path, 32, true);
    ASSERT_TRUE(plain && flipped);
    EXPECT_EQ(flipped->size(), plain->size());
    EXPECT_EQ(flipped->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(near(plain->pixel(2, 2), Qt::green));
    // The preview is 32 wide, so mirroring moves x to 31 - x and the green at 2 turns up at 29.
    // The blue of the right half moves to the left in the same way.
    EXPECT_TRUE(near(flipped->pixel(29, 2), Qt::green));
    EXPECT_TRUE(near(flipped->pixel(2, 12), Qt::blue));
    EXPECT_TRUE(near(flipped->pixel(29, 12), Qt::red) || near(flipped->pixel(29, 12), Qt::green));

    // A null image gives no result instead of a null image wrapped in one.
    EXPECT_FALSE(mirroredImage(QImage()));
}

TEST_F(ImageFilesTest, UnreadableFilesGiveNothing)
{
    // Four kinds of failure: no file, text under an image name, no bytes, and a HEIC file that
    // ends after its 24-byte type box. In that last literal the split after \x18 is needed,
    // because the f of "ftyp" is a hex digit and would be read as part of the escape. The length
    // is given because of the NULs.
    const QString files[] = {
        dir.filePath(QStringLiteral("missing.png")),
        write(QStringLiteral("text.jpg"), "this is not an image"),
        write(QStringLiteral("empty.heic"), QByteArray()),
        write(QStringLiteral("truncated.heic"), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)),
    };
    for (const QString& path : files) {
        EXPECT_FALSE(orientedPixelSize(path)) << path.toStdString();
        EXPECT_FALSE(makeThumbnail(path, 64, false)) << path.toStdString();
        EXPECT_TRUE(loadImage(path).isNull()) << path.toStdString();
    }
}

TEST_F(ImageFilesTest, WideWallpaperLoadsAndAbsurdSizesAreRefused)
{
    // 12000 x 4000 decodes to 192 MB, above Qt's default allocation limit.
    QImage wide(12000, 4000, QImage::Format_RGB32);
    wide.fill(QColor(30, 60, 90));
    const QString widePath = write(QStringLiteral("wide.jpg"), encode(wide, "jpeg"));
    // Frees the source pixels before the same amount of memory is needed again for the decoded
    // picture.
    wide = QImage();
    const QImage loaded = loadImage(widePath);
    EXPECT_EQ(loaded.size(), QSize(12000, 4000));
    const auto thumb = makeThumbnail(widePath, 300, false);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(300, 100));

    // Ten thousand million pixels would need 40 GB at 4 bytes each, so the refusal has to come
    // from the declared size, before memory is requested.
    const QString absurd = write(QStringLiteral("absurd.png"), pngHeaderOnly(100000, 100000));
    EXPECT_TRUE(loadImage(absurd).isNull());
    EXPECT_FALSE(makeThumbnail(absurd, 64, false));

    // Refused for its size, which the user is told, rather than unreadable:
    // the bound is 16384 x 16384 pixels exactly.
    const QString atBound = write(QStringLiteral("bound.jpg"), test::jpegDeclaringSize({16384, 16384}));
    // One row more than the bound allows, which pins the comparison: equal passes, larger does
    // not.
    const QString overBound = write(QStringLiteral("over.jpg"), test::jpegDeclaringSize({16384, 16385}));
    const QString garbage = write(QStringLiteral("garbage.png"), "not an image");
    EXPECT_FALSE(exceedsPixelLimit(atBound));
    EXPECT_TRUE(exceedsPixelLimit(overBound));
    // A file whose size cannot be read does not count as too large, so the user is not told the
    // wrong reason. loadImageForCanvas keeps the same distinction.
    EXPECT_FALSE(exceedsPixelLimit(garbage));
    EXPECT_TRUE(loadImageForCanvas(overBound, 1.0).tooLarge);
    EXPECT_FALSE(loadImageForCanvas(garbage, 1.0).tooLarge);
    // 16384 x 16384 is 268,435,456 pixels, which the text gives as 268 megapixels.
    EXPECT_EQ(tooLargeImageText(), QStringLiteral("Image too large: the limit is 268 megapixels"));

    // 119 bytes of MNG declaring a 16 x 8388620 frame (found by the fuzzer):
    // its reader gives no size before decoding, so it is not decoded at all.
    const QString mng = QStringLiteral(LUNESSA_TEST_DATA_DIR "/mng-huge-frame.png");
    // A missing file would also load as null, so without this check the two below could pass
    // without testing anything.
    ASSERT_TRUE(QFileInfo::exists(mng));
    EXPECT_TRUE(loadImage(mng).isNull());
    EXPECT_FALSE(makeThumbnail(mng, 64, false));
}

TEST_F(ImageFilesTest, MultiImageFileTakesTheLargestFrame)
{
    // The second and third pages both have 320 pixels, so this also settles ties: the earlier page
    // wins. The largest page is not the first, so simply reading page one would fail.
    const QString path = write(QStringLiteral("pages.tif"), multiPageTiff({{10, 8}, {20, 16}, {16, 20}, {4, 4}}));
    const QImage image = loadImage(path);
    EXPECT_EQ(image.size(), QSize(20, 16));

    EXPECT_EQ(largestPixelSize(QList<QSizeF>{{1000, 800}, {2000, 1600}}), QSizeF(2000, 1600));
    EXPECT_EQ(largestPixelSize(QList<QSizeF>{{20, 10}, {10, 20}}), QSizeF(20, 10));
    // An empty list has no largest size and gives no value, whereas a null image below gives a
    // size of 0 x 0.
    EXPECT_FALSE(largestPixelSize(QList<QSizeF>{}));
    EXPECT_EQ(largestPixelSize(QImage()), QSizeF(0, 0));
}

// The result is the longer side a thumbnail needs for both its sides to reach the target, rounded
// up. For 4000 x 3000 and 200 x 200 the height decides: 200 / 3000 * 4000 = 266.7, so 267. With an
// unknown image size the longer side of the target is used, 120.5 becoming 121. A result too large
// for an int stops at its maximum.
TEST(ThumbnailPixelSize, CoversTheTarget)
{
    struct Case { QSizeF image; QSizeF target; int expected; };
    const Case cases[] = {
        {{4000, 3000}, {200, 200}, 267},
        {{0, 0}, {120.5, 90}, 121},
        {{10, 5}, {0, 0}, 1},
        {{0, 0}, {0, 0}, 0},
        {{3000, 4000}, {300, 100}, 400},
        {{1, 1}, {1e12, 1}, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnailPixelSize(c.image, c.target), c.expected)
            << c.image.width() << "x" << c.image.height() << " for " << c.target.width() << "x" << c.target.height();
}

// The extension decides, in either case of letters, so b.PNG stays while the folder, the unknown
// extension and the text file drop out. A web address is dropped in spite of its .jpg. Duplicates
// are kept: the last URL repeats the first and both remain.
TEST(ImageFileURLs, KeepsLocalFilesWithAnImageExtensionInOrder)
{
    const QList<QUrl> urls{QUrl::fromLocalFile("/p/a.jpg"),    QUrl::fromLocalFile("/p/b.PNG"),
                           QUrl::fromLocalFile("/p/c.heic"),   QUrl::fromLocalFile("/p/folder"),
                           QUrl::fromLocalFile("/p/d.qqzzx"),  QUrl::fromLocalFile("/p/e.txt"),
                           QUrl("https://example.org/f.jpg"), QUrl::fromLocalFile("/p/a.jpg")};
    EXPECT_EQ(imageFileURLs(urls), (QList<QUrl>{urls[0], urls[1], urls[2], urls[7]}));
}
