// The real program's start with a library full of what interrupted work left:
// the window comes first, the removal after it, and a logout's SIGTERM at
// any moment of the start ends the program as a quit does.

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
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"data/Lunessa", "config", "runtime"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A library whose presets file names none of the pictures beside it:
        // the copies of saves and imports killed before they wrote it.
        PresetStore(path("data/Lunessa")).save({});
        const QDir library(path("data/Lunessa"));
        for (int i = 0; i < kLeftovers; ++i) {
            QFile picture(library.filePath(uuidString(newUuid()) + QStringLiteral("_photo.png")));
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        }
    }

    QString path(const char* relative) const { return QDir(home.path()).filePath(QString::fromLatin1(relative)); }

    qsizetype leftovers() const
    {
        return QDir(path("data/Lunessa")).entryList({QStringLiteral("*_photo.png")}, QDir::Files).size();
    }

    void start(QProcess& program, const QStringList& arguments = {}) const
    {
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(LUNESSA_EXECUTABLE));
        program.setArguments(arguments);
        program.start();
        ASSERT_TRUE(program.waitForStarted());
    }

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

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    // it does quits with status 0 and leaves the rest for the next start.
    QProcess later;
    start(later);
    EXPECT_TRUE(test::processEventsUntil([&] { return leftovers() < kLeftovers - 256; }, 120000, 50));
    ::kill(pid_t(later.processId()), SIGTERM);
    ASSERT_TRUE(later.waitForFinished(120000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << later.readAllStandardError().toStdString();
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_GT(leftovers(), 0);
}

} // namespace
} // namespace lunessa
