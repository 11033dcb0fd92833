// The pictures handed to the desktop and the photographs decoded reduced are
// opened without waiting and taken only as regular files: a FIFO or a device
// in their place is refused at once, where a plain open would wait for a
// writer for ever.

#include "platform/desktop/PictureCanvas.h"
#include "platform/images/JpegReader.h"
#include "support/BoundedCall.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunessa;
using lunessa::test::makeFifo;
using lunessa::test::returnsWithin;

TEST(OutsideFileReads, PicturesThatAreAFifoOrADeviceAreRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr std::chrono::seconds bound{5};
    for (const char* name : {"picture.png", "picture.heic", "photo.jpg"}) {
        const QString fifo = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(makeFifo(fifo));
        for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
            SCOPED_TRACE(path.toStdString());
            QString error;
            QImage picture;
            EXPECT_TRUE(returnsWithin(bound, fifo, [&] { picture = PictureCanvas::loadPicture(path, &error); }));
            EXPECT_TRUE(picture.isNull());
            EXPECT_FALSE(error.isEmpty());
            std::optional<QSize> size;
            EXPECT_TRUE(returnsWithin(bound, fifo, [&] { size = JpegReader::storedSize(path); }));
            EXPECT_EQ(size, std::nullopt);
            QImage reduced;
            EXPECT_TRUE(returnsWithin(bound, fifo, [&] { reduced = JpegReader::readReduced(path, 8, 8, 1 << 20); }));
            EXPECT_TRUE(reduced.isNull());
        }
    }
}
