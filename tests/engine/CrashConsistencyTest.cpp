// kill -9 in the middle of saving: a child process (this test program again)
// saves presets, settings and an export in a loop until it is killed; every
// file it leaves must read back whole.
#include "WallpaperEngineFixture.h"

#include "model/WallpaperArchive.h"
#include "platform/formats/Uuid.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

constexpr const char* kChildFolder = "LUNESSA_CRASH_CHILD_FOLDER";

} // namespace

// Not a test of its own: the body of the child process.
TEST(CrashConsistencyChild, SaveLoop)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of SaveLoopSurvivesKill";
    const QString library = folder + QStringLiteral("/library");
    PresetStore store(library);
    UserDefaults defaults(folder + QStringLiteral("/settings.plist"));
    QList<SavedPreset> presets = store.load().value_or(PresetStore::Loaded{}).presets;
    QFile ready(folder + QStringLiteral("/ready"));
    ready.open(QIODevice::WriteOnly);
    ready.close();
    for (int round = 0;; ++round) {
        SavedPreset preset;
        preset.id = newUuid();
        preset.name = QStringLiteral("Round %1").arg(round);
        preset.imageFilename = QStringLiteral("picture.png");
        presets.append(preset);
        if (presets.size() > 40)
            presets.removeFirst();
        store.save(presets);
        defaults.set(QStringLiteral("round"), DefaultsValue(round));
        defaults.set(QStringLiteral("names"), DefaultsValue(QString(round % 500, QLatin1Char('n'))));
        WallpaperArchive::exportArchive(presets.mid(presets.size() - 2), library,
                                        folder + QStringLiteral("/export.lunessawallpapers"));
    }
}

TEST(CrashConsistency, SaveLoopSurvivesKill)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString library = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(library);
    ASSERT_TRUE(solidImage(Qt::red, {64, 48}).save(library + QStringLiteral("/picture.png")));

    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(dir.filePath(QStringLiteral("ready")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildFolder), dir.path());
        // A sharded run would hand the child a shard without its one test.
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashConsistencyChild.SaveLoop")});
        ASSERT_TRUE(child.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(dir.filePath(QStringLiteral("ready"))) && waited.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ready"))));
        QThread::msleep(20 + QRandomGenerator::global()->bounded(180));
        child.kill();  // SIGKILL
        ASSERT_TRUE(child.waitForFinished());

        // The presets file is whole (or not there yet), the settings read as
        // a property list, and an export is either absent or complete.
        std::optional<PresetStore::Loaded> loaded;
        EXPECT_NO_THROW(loaded = PresetStore(library).load());
        if (QFile::exists(dir.filePath(QStringLiteral("settings.plist")))) {
            const UserDefaults settings(dir.filePath(QStringLiteral("settings.plist")));
            EXPECT_TRUE(settings.object(QStringLiteral("round")).has_value());
        }
        const QString exported = dir.filePath(QStringLiteral("export.lunessawallpapers"));
        if (QFile::exists(exported)) {
            EXPECT_NO_THROW(WallpaperArchive::read(exported));
        }
        if (loaded) {
            EXPECT_FALSE(loaded->presets.isEmpty());
        }
    }
}
