// The real program's start with a library full of what interrupted work left:
// the window comes first, the removal after it, and a logout's SIGTERM at
// any moment of the start ends the program as a quit does.

#include "ProgramHome.h"
#include "model/PresetStore.h"
#include "platform/formats/Uuid.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace lunessa {
namespace {

constexpr int kLeftovers = 20000;

class StartUpProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("data/Lunessa")));
        // A library whose presets file names none of the pictures beside it:
        // the copies of saves and imports killed before they wrote it.
        PresetStore(path("data/Lunessa")).save({});
        const QDir library(path("data/Lunessa"));
        for (int i = 0; i < kLeftovers; ++i) {
            QFile picture(library.filePath(uuidString(newUuid()) + QStringLiteral("_photo.png")));
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        }
    }

    QString path(const char* relative) const { return home.path(relative); }

    qsizetype leftovers() const
    {
        return QDir(path("data/Lunessa")).entryList({QStringLiteral("*_photo.png")}, QDir::Files).size();
    }

    void start(QProcess& program, const QStringList& arguments = {}) const { home.start(program, arguments); }

    // Whether the program catches SIGTERM by now (its handler is installed).
    static bool catchesSigterm(const QProcess& program)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1U;
        }
        return false;
    }

    ProgramHome home;
};

TEST_F(StartUpProgramTest, LeftoversGoAfterTheFirstFrameAndASigtermDuringTheStartQuits)
{
    // The first frame comes before the removal: at that moment (the program
    // ends there) nearly all the leftovers are still there.
    QProcess probe;
    QElapsedTimer clock;
    clock.start();
    start(probe, {QStringLiteral("--first-frame")});
    ASSERT_TRUE(probe.waitForFinished(120000));
    std::cout << "first frame with " << kLeftovers << " leftover pictures after " << clock.elapsed() << " ms\n";
    EXPECT_TRUE(probe.readAllStandardOutput().startsWith("first-frame ")) << probe.readAllStandardError().toStdString();
    EXPECT_GE(leftovers(), kLeftovers - 512);

    // SIGTERM as soon as the start takes it in, long before the window: a quit, status 0.
    QProcess early;
    start(early);
    ASSERT_TRUE(test::processEventsUntil([&] { return catchesSigterm(early); }, 60000, 1));
    ::kill(pid_t(early.processId()), SIGTERM);
    ASSERT_TRUE(early.waitForFinished(120000));
    EXPECT_EQ(early.exitStatus(), QProcess::NormalExit) << early.readAllStandardError().toStdString();
    EXPECT_EQ(early.exitCode(), 0);

    // A start left alone removes them after its window shows; a SIGTERM while
    // it does quits with status 0. (How much is left then depends on the
    // machine's speed; that a quit stops between files is held with a latch
    // in WallpaperManagerTest.)
    QProcess later;
    start(later);
    EXPECT_TRUE(test::processEventsUntil([&] { return leftovers() < kLeftovers - 256; }, 120000, 50));
    ::kill(pid_t(later.processId()), SIGTERM);
    ASSERT_TRUE(later.waitForFinished(120000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << later.readAllStandardError().toStdString();
    EXPECT_EQ(later.exitCode(), 0);
}

} // namespace
} // namespace lunessa
