// Paths from outside (the presets file, the earlier library, the user's own
// picture files) may name a FIFO or a device. Every reader opens them without
// waiting and takes only a regular file, so nothing waits for a writer that
// never comes.

#include "model/ImageFiles.h"
#include "model/LegacyDataMigration.h"
#include "support/BoundedCall.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunessa;
using lunessa::test::makeFifo;
using lunessa::test::returnsWithin;

namespace {
constexpr std::chrono::seconds kBound{5};
} // namespace

TEST(OutsideFileReads, APictureThatIsAFifoOrADeviceIsRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("picture.jpg"));
    ASSERT_TRUE(makeFifo(fifo));
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        // Reduced for a small canvas, and whole.
        for (const double factor : {0.25, 1.0}) {
            CanvasImage loaded;
            EXPECT_TRUE(returnsWithin(kBound, fifo, [&] { loaded = loadImageForCanvas(path, factor); }));
            EXPECT_TRUE(loaded.image.isNull());
            EXPECT_FALSE(loaded.error.isEmpty());
        }
    }
}

TEST(OutsideFileReads, AnEarlierLibraryMergedIntoALibraryWhosePresetsFileIsAFifoIsUnreadable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    const QString library = dir.filePath(QStringLiteral("library"));
    ASSERT_TRUE(QDir().mkpath(earlier) && QDir().mkpath(library));
    QFile presets(QDir(earlier).filePath(QStringLiteral("lunessa_presets.json")));
    ASSERT_TRUE(presets.open(QIODevice::WriteOnly));
    presets.write("[]");
    presets.close();
    const QString fifo = QDir(library).filePath(QStringLiteral("lunessa_presets.json"));
    ASSERT_TRUE(makeFifo(fifo));

    LegacyDataMigration::ImportRun run;
    EXPECT_TRUE(returnsWithin(kBound, fifo, [&] { run = LegacyDataMigration::importLibrary(earlier, library, false); }));
    EXPECT_EQ(run.outcome, LegacyDataMigration::ImportOutcome::unreadable());
}

// The guard itself: a read that no writer can end (a device read to its end,
// as a regressed reader would) ends the test program with a failing status
// and a message, rather than hanging until the test runner's time-out.
TEST(OutsideFileReadsDeathTest, AReadThatCannotBeLetGoEndsTheTestProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("unused"));
    ASSERT_TRUE(makeFifo(fifo));
    const auto readZeroesForEver = [] {
        const int fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
        }
    };
    EXPECT_EXIT(returnsWithin(std::chrono::milliseconds(100), fifo, readZeroesForEver, std::chrono::milliseconds(200)),
                testing::ExitedWithCode(EXIT_FAILURE), "cannot be let go");
}
