/*
 * Encodes generated pictures with PngWriter and decodes them with Qt's reader, so the writer is
 * judged by an independent decoder. Pixels are compared exactly, the chunk order is read from the
 * raw bytes, and colour space and pixels are also held against the output of Qt's own writer.
 */
#include "platform/images/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <random>

using namespace lunessa;

namespace {

// Noise over gradients: every filter type wins somewhere, and deflate finds
// little to repeat, so the bands really are separate streams.
QImage noisyImage(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Noise falls on cells 7 pixels wide and 5 high, on one diagonal in three: x = 7, y =
            // 10 gives 1 + 2 = 3 and gets noise, x = 7, y = 0 gives 1 and stays smooth.
            const int n = (x / 7 + y / 5) % 3 == 0 ? noise(random) : 0;
            line[x] = qRgb(std::clamp(x % 256 + n, 0, 255), std::clamp(y % 256 - n, 0, 255), (x * y + n) & 0xff);
        }
    }
    return image;
}

QImage decode(const QByteArray& png)
{
    QBuffer buffer;
    // QBuffer ignores setData() while it is open, so the bytes go in before open().
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

QStringList chunkTypes(const QByteArray& png)
{
    QStringList types;
    // Starts behind the 8-byte PNG signature and goes on while a length and a type can still be
    // read.
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const auto* b = reinterpret_cast<const uchar*>(png.constData() + at);
        const qsizetype length = qsizetype(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        types.append(QString::fromLatin1(png.mid(at + 4, 4)));
        // Length, type and checksum take 4 bytes each, around the data: IHDR at 8 with 13 data
        // bytes puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return types;
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    // The decoder may pick another pixel format, so both sides go to RGB32 first. That drops
    // alpha, which the tests check separately.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), std::size_t(x.width()) * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(PngWriter, BandedStreamsDecodeToTheExactPixels)
{
    struct Case {
        QSize size;
        int level;
        int threads;  // bands are cut for this many threads
    };
    // One pixel, one row, odd widths; many bands over a large picture at
    // several levels; and a picture too small for more than one band.
    const Case cases[] = {
        {{1, 1}, 1, 8}, {{517, 1}, 1, 8}, {{3, 900}, 1, 8}, {{1283, 977}, 1, 8},
        {{1283, 977}, 6, 3}, {{1283, 977}, 0, 5}, {{64, 64}, 1, 8},
    };
    for (const Case& c : cases) {
        const QImage image = noisyImage(c.size, unsigned(c.size.width()));
        const QByteArray png = PngWriter::encode(image, c.level, c.threads);
        ASSERT_FALSE(png.isEmpty());
        const QImage back = decode(png);
        EXPECT_TRUE(samePixels(back, image)) << c.size.width() << "x" << c.size.height() << " level " << c.level;
        EXPECT_FALSE(back.hasAlphaChannel());
    }
}

TEST(PngWriter, KeepsColourSpaceAndResolutionAsQtsWriterDoes)
{
    QImage image = noisyImage({300, 200}, 3);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // The two resolutions differ, so exchanged axes would be noticed.
    image.setDotsPerMeterX(5000);
    image.setDotsPerMeterY(4000);
    const QByteArray png = PngWriter::encode(image);
    // PNG requires the colour profile and the resolution to come before the pixel data.
    EXPECT_EQ(chunkTypes(png).mid(0, 3), (QStringList{"IHDR", "iCCP", "pHYs"}));
    EXPECT_EQ(chunkTypes(png).last(), QStringLiteral("IEND"));

    const QImage back = decode(png);
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(back.dotsPerMeterX(), 5000);
    EXPECT_EQ(back.dotsPerMeterY(), 4000);

    // The same pixels and colour space as Qt's own writer gives.
    QByteArray qt;
    QBuffer buffer(&qt);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    const QImage viaQt = decode(qt);
    EXPECT_TRUE(samePixels(back, viaQt));
    EXPECT_EQ(back.colorSpace(), viaQt.colorSpace());
}

TEST(PngWriter, ImagesWithAlphaAndNullImages)
{
    QImage translucent(40, 30, QImage::Format_ARGB32);
    // Green 200 at alpha 77 does not survive premultiplying: 200 * 77 / 255 rounds to 60, which
    // leads back to about 199. The exact comparison below thus also shows that the colours were
    // stored unmultiplied.
    translucent.fill(qRgba(10, 200, 30, 77));
    const QImage back = decode(PngWriter::encode(translucent));
    ASSERT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(back.pixel(5, 5), qRgba(10, 200, 30, 77));

    EXPECT_TRUE(PngWriter::encode(QImage()).isEmpty());
}
