/*
 * Saves one small picture as JPEG and as PNG in memory, writes whole, cut and empty versions of
 * those bytes to a temporary folder, and asks for the stored size by path.
 */
#include "platform/images/JpegReader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunessa;

// The stored size comes from the header alone, and anything that is not a
// whole JPEG header gives nothing (the caller then asks Qt's readers).
TEST(JpegReader, StoredSizeIsReadFromTheHeaderAndNothingElseIsMistakenForOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Width and height differ, so a swapped pair would fail.
    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG"));
    QByteArray png;
    QBuffer pngBuffer(&png);
    ASSERT_TRUE(pngBuffer.open(QIODevice::WriteOnly) && image.save(&pngBuffer, "PNG"));

    // The PNG under a .jpg name shows that the bytes decide, not the name. The cut file ends
    // before the JPEG frame header, which holds the size.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> expected;
    } cases[] = {
        {"whole.jpg", jpeg, QSize(37, 21)},
        {"png-named.jpg", png, std::nullopt},
        {"cut.jpg", jpeg.left(20), std::nullopt},
        {"empty.jpg", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the written bytes, so the reader, which opens the file by name, sees
        // them.
        file.close();
        EXPECT_EQ(JpegReader::storedSize(file.fileName()), c.expected) << c.name;
    }
    EXPECT_EQ(JpegReader::storedSize(dir.filePath(QStringLiteral("missing.jpg"))), std::nullopt);
}
