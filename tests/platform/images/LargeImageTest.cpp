/*
 * Compares images in specially allocated memory with ordinary ones: filling, copying and releasing
 * them, then decoding a PNG into such memory next to a plain QImageReader. The raw buffer
 * underneath is also tested by itself, for its full size and for handing over its memory on a
 * move.
 */
#include "platform/images/LargeImage.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstring>

using namespace lunessa;

namespace {

QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each channel follows its position, so a shifted or swapped row shows up in the
        // comparison.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return image;
}

} // namespace

TEST(LargeImage, ImagesAboveAndBelowTheThresholdBehaveAsOrdinaryOnes)
{
    // 1300 x 1000 RGB32 is above the mapped-memory threshold, 100 x 100 below it.
    for (const QSize size : {QSize(1300, 1000), QSize(100, 100)}) {
        QImage image = LargeImage::allocate(size, QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        // The last pixel lies at the far end of the memory, so an allocation that is too short
        // would show here.
        image.setPixel(size.width() - 1, size.height() - 1, qRgb(9, 8, 7));
        const QImage copy = image.copy();
        image = QImage();  // the mapping goes, the copy stays
        EXPECT_EQ(copy.pixel(0, 0), qRgb(1, 2, 3));
        EXPECT_EQ(copy.pixel(size.width() - 1, size.height() - 1), qRgb(9, 8, 7));
    }
    EXPECT_TRUE(LargeImage::allocate(QSize(), QImage::Format_RGB32).isNull());

    LargeImage::Buffer buffer(std::size_t(6) << 20);
    ASSERT_FALSE(buffer.isNull());
    // Only 5 of the 6 MiB are prepared, yet the next line writes all 6: the size stays whole and
    // the rest stays usable.
    buffer.prepare(std::size_t(5) << 20);
    std::memset(buffer.data(), 0x5a, buffer.size());
    EXPECT_EQ(buffer.data()[buffer.size() - 1], 0x5a);
    LargeImage::Buffer moved = std::move(buffer);
    EXPECT_TRUE(buffer.isNull()); // NOLINT(bugprone-use-after-move): the moved-from state is what is checked
    EXPECT_EQ(moved.data()[0], 0x5a);
}

TEST(LargeImage, ReadingIntoMappedMemoryGivesWhatTheReaderGives)
{
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gradient({1300, 1000}).save(&out, "png"));
    }
    QBuffer a(&png);
    QImageReader viaLarge(&a, "png");
    const QImage large = LargeImage::read(viaLarge);
    // A second buffer over the same bytes, because the first reader has already moved its own
    // device's position.
    QBuffer b(&png);
    QImageReader plain(&b, "png");
    const QImage expected = plain.read();
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large, expected);

    // A damaged file fails as with the reader itself.
    QByteArray cut = png.left(png.size() / 2);
    QBuffer c(&cut);
    QImageReader broken(&c, "png");
    EXPECT_TRUE(LargeImage::read(broken).isNull());
}
