// Quitting from any state: what the user confirmed (a save, an import, an
// export) is on disk at the next start, the workers are done before the
// application object goes, and the real program ends a logout's SIGTERM with
// status 0 and takes its children along.

#include "ShellFixture.h"
#include "app/LunessaApp.h"
#include "editor/EditorModel.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "model/PresetStore.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerPool.h"
#include "ui/Updates.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace lunessa {
namespace {

using testing::spinUntil;

class QuitTest : public testing::WallpaperEngineTest {
protected:
    void SetUp() override
    {
        WallpaperEngineTest::SetUp();
        UserDefaults::setStandard(UserDefaults::inMemory());
        AppSettings::resetShared();
    }
    void TearDown() override
    {
        AppSettings::resetShared();
        UserDefaults::setStandard(nullptr);
    }

    std::unique_ptr<LunessaApp> makeApp()
    {
        LunessaApp::Options options;
        options.usesSystemTray = false;
        options.firstRunOpensWizard = false;
        options.makeUpdates = [] {
            return std::make_unique<Updates>(std::make_unique<UpdaterController>(
                std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));
        };
        return std::make_unique<LunessaApp>([this] { return makeEngine(); }, options);
    }

    // An editor of the application's, as a Save & Apply leaves it running.
    std::unique_ptr<EditorModel> editor;

    // The names of the presets a new engine on the same library starts with,
    // the active one marked with "*". Its start-up clean-up of the render folders is let finish, so that
    // nothing works in the library when the next case empties it.
    QStringList presetsAtNextStart()
    {
        QStringList names;
        const std::unique_ptr<WallpaperManager> next = makeEngine();
        for (const SavedPreset& p : next->presets())
            names.append(p.name + (next->activePresetId() == p.id ? QStringLiteral("*") : QString()));
        EXPECT_TRUE(stopWorkers(std::chrono::seconds(20)));
        return names;
    }
};

struct Checkpoint {
    const char* name;
    const char* point; // where the worker is held when the quit comes
    std::function<void(LunessaApp&, QuitTest&)> start;
    QStringList presetsAfter; // at the next start
};

// Each piece of work is held at its critical point on a worker, the quit
// comes, and the worker is let go only once the quit is waiting for it. The
// quit ends with everything done, and a new engine on the same folders sees
// what the user was told had happened.
TEST_F(QuitTest, QuitAtEveryCheckpointFinishesWhatWasConfirmed)
{
    const QString photo = sourceImage(QStringLiteral("photo.png"), Qt::darkCyan, {400, 300});
    const QString archive = dir.filePath(QStringLiteral("shared.lunessawallpapers"));
    {
        // An archive of one wallpaper, made by another library.
        QTemporaryDir other;
        WallpaperManager::Services s = services();
        WallpaperManager sharer(s, PresetStore(other.path()));
        const std::optional<QUuid> id = QCoro::waitFor(sharer.savePreset(QStringLiteral("Shared"), photo, false, 0, 0, 1, 1));
        ASSERT_TRUE(id);
        ASSERT_TRUE(QCoro::waitFor(sharer.exportPresets(sharer.presets(), archive)));
    }

    const auto save = [photo](LunessaApp& app, QuitTest&) {
        app.manager().savePreset(QStringLiteral("Confirmed"), photo, false, 0, 0, 1, 1);
    };
    const auto timeBased = [](LunessaApp& app, QuitTest&) {
        SavedPreset preset = app.manager().presets().first();
        preset.isDynamic = true;
        preset.timeVariants.clear();
        for (int hour : {8, 20}) {
            TimeVariant v;
            v.id = QUuid::createUuid();
            v.hour = hour;
            preset.timeVariants.append(v);
        }
        app.manager().applyDynamic(preset, {testing::solidImage(Qt::red), testing::solidImage(Qt::blue)}, 1);
    };
    // The user confirmed Save & Apply in an editor of a new wallpaper.
    const auto saveAndApply = [this, photo](LunessaApp& app, QuitTest&) {
        editor = std::make_unique<EditorModel>(app.manager(), app.navigation(), std::nullopt, WallpaperType::standard,
                                               clock);
        QCoro::waitFor(editor->addImages({QUrl::fromLocalFile(photo)}, true));
        editor->setPresetName(QStringLiteral("Confirmed"));
        editor->finishSave(true);
    };
    const QString exported = dir.filePath(QStringLiteral("out/everything.lunessawallpapers"));
    const QList<Checkpoint> checkpoints{
        {"idle", "", [](LunessaApp&, QuitTest&) {}, {"stored.png"}},
        {"save copying its picture", "library-copy", save, {"stored.png", "Confirmed"}},
        {"save writing the presets", "presets-write", save, {"stored.png", "Confirmed"}},
        {"Save & Apply copying its picture", "library-copy", saveAndApply, {"stored.png", "Confirmed*"}},
        {"Save & Apply rendering", "render", saveAndApply, {"stored.png", "Confirmed*"}},
        {"import reading its archive", "archive-import",
         [archive](LunessaApp& app, QuitTest&) { app.manager().importWallpapers(archive); },
         {"stored.png", "Shared"}},
        {"export writing its archive", "archive-export",
         [exported](LunessaApp& app, QuitTest&) {
             QDir().mkpath(QFileInfo(exported).path());
             app.manager().exportPresets(app.manager().presets(), exported);
         },
         {"stored.png"}},
        {"static apply rendering", "render",
         [](LunessaApp& app, QuitTest&) { app.manager().applyPreset(app.manager().presets().first()); },
         {"stored.png"}},
        {"time-based apply rendering", "render", timeBased, {"stored.png"}},
        {"editor reading its pictures", "image-decode",
         [](LunessaApp& app, QuitTest&) { app.navigation().openEditor(app.manager().presets().first().id); },
         {"stored.png"}},
    };

    for (const Checkpoint& checkpoint : checkpoints) {
        SCOPED_TRACE(checkpoint.name);
        QDir(library()).removeRecursively();
        QFile::remove(exported);
        const SavedPreset preset = storedPreset(QStringLiteral("stored.png"));
        PresetStore(library()).save({preset});

        std::optional<WorkerLatch> latch;
        if (*checkpoint.point)
            latch.emplace(checkpoint.point);
        auto app = makeApp();
        app->showMainWindow();
        checkpoint.start(*app, *this);
        if (latch) {
            ASSERT_TRUE(spinUntil([&] { return latch->reached() > 0; }));
            // Let go once the quit waits: its first round of events.
            QTimer::singleShot(0, [&latch] { latch->release(); });
        }
        const LunessaApp::Ending ending = app->finishBeforeExit();
        EXPECT_TRUE(ending.workFinished);
        EXPECT_TRUE(ending.workersStopped);
        EXPECT_EQ(workerPool()->activeThreadCount(), 0);
        editor.reset();
        app.reset();
        latch.reset();
        EXPECT_EQ(presetsAtNextStart(), checkpoint.presetsAfter);
        if (QByteArray(checkpoint.point) == "archive-export") {
            EXPECT_GT(QFileInfo(exported).size(), 0);
        }
    }
}

// Work that cannot finish within the bound is not waited for for ever, and
// the log says what was cut off.
TEST_F(QuitTest, WorkThatOutlastsTheBoundIsReported)
{
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                                                const QString& message) {
        if (type == QtCriticalMsg && QByteArray(context.category) == "wallpaper")
            lines.append(message);
    });
    const QString photo = sourceImage(QStringLiteral("photo.png"), Qt::darkCyan);
    {
        WorkerLatch latch("library-copy");
        auto app = makeApp();
        app->manager().savePreset(QStringLiteral("Too late"), photo, false, 0, 0, 1, 1);
        ASSERT_TRUE(latch.waitUntilReached());
        const LunessaApp::Ending ending = app->finishBeforeExit({std::chrono::milliseconds(50),
                                                                std::chrono::milliseconds(50)});
        EXPECT_FALSE(ending.workFinished);
        EXPECT_FALSE(ending.workersStopped);
        latch.release();
        ASSERT_TRUE(stopWorkers(std::chrono::seconds(20)));
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Quit before this was finished: saving wallpaper \"Too late\""));
}

// A picture the editor is still reading when the program quits is not waited
// for: nothing the user confirmed depends on it. The quit ends, with status 0,
// while the read is still held on its thread.
TEST_F(QuitTest, APictureTheEditorIsReadingDoesNotHoldTheQuit)
{
    const SavedPreset preset = storedPreset(QStringLiteral("stored.png"));
    PresetStore(library()).save({preset});
    WorkerLatch latch("image-decode");
    auto app = makeApp();
    app->showMainWindow();
    app->navigation().openEditor(preset.id);
    ASSERT_TRUE(latch.waitUntilReached());

    const LunessaApp::Ending ending = app->finishBeforeExit();
    EXPECT_TRUE(ending.workFinished);
    EXPECT_TRUE(ending.workersStopped);
    EXPECT_EQ(workerPool()->activeThreadCount(), 0);
    // The program then ends without its teardown, which the read would not survive.
    EXPECT_TRUE(ending.readsLeft);
    EXPECT_EQ(latch.reached(), 1);

    app.reset();
    latch.release();
    EXPECT_TRUE(readerPool()->waitForDone(20000));
    EXPECT_TRUE(stopReaders());
}

// A home of the real program's own (data, settings and the single-instance
// socket in temporary folders), on the offscreen platform.
struct ProgramHome {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramHome()
    {
        for (const char* folder : {"data", "config", "runtime"}) {
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
            QFile::setPermissions(
                path(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QString path(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    void start(QProcess& program, const QStringList& arguments = {}) const
    {
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(LUNESSA_EXECUTABLE));
        program.setArguments(arguments);
        program.start();
        ASSERT_TRUE(program.waitForStarted());
    }
};

// The real program, as a logout ends it: SIGTERM. It quits as the Quit
// command does, with status 0, and its `gsettings monitor` goes with it.
TEST(QuitProgramTest, SigtermEndsTheProgramWithStatusZeroAndItsChildren)
{
    const ProgramHome home;
    ASSERT_TRUE(home.dir.isValid());
    QProcess program;
    home.start(program);

    // Up once its first run has written the starter wallpapers' presets,
    // and, with a session bus, its colour-scheme watch runs.
    const QString presets = home.path("data/Lunessa/lunessa_presets.json");
    const QString childrenFile = QStringLiteral("/proc/%1/task/%1/children").arg(program.processId());
    const auto children = [&] {
        QFile file(childrenFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    const bool bus = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(test::processEventsUntil([&] { return QFileInfo::exists(presets) && (!bus || !children().isEmpty()); },
                                         60000, 20));
    const QStringList started = children();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    for (const QString& child : started) {
        EXPECT_TRUE(test::processEventsUntil(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
                return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
            },
            10000, 20))
            << "child " << child.toStdString() << " still runs";
    }
}

// Lunessa is started again while the running one is still ending its quit
// (a worker of it held in the preview it reads). The new launch must not
// hand its request to the program on its way out and end with nothing shown,
// nor use the library beside it: it waits until that program has ended, then
// starts and shows its window.
TEST(QuitProgramTest, ALaunchDuringAQuitStartsOnceTheQuitHasEnded)
{
    ProgramHome home;
    ASSERT_TRUE(home.dir.isValid());
    // One wallpaper, whose picture holds the worker that reads its preview
    // until the test lets it go; the gallery, not the first-run wizard, shows.
    const QString library = home.path("data/Lunessa");
    ASSERT_TRUE(QDir().mkpath(library));
    QFile picture(QDir(library).filePath(QStringLiteral("held.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("LUNESSA-HELD\n");
    picture.close();
    SavedPreset held;
    held.id = QUuid::createUuid();
    held.name = QStringLiteral("Held");
    held.imageFilename = QStringLiteral("held.png");
    held.scale = 1;
    held.previewScale = 1;
    PresetStore(library).save({held});
    UserDefaults(home.path("config/Lunessa/settings.plist"))
        .set(QStringLiteral("hasCompletedWizard"), DefaultsValue(true));
    const QString reached = home.path("reached");
    const QString release = home.path("release");
    home.env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(LUNESSA_TEST_PLUGIN_DIR));
    home.env.insert(QStringLiteral("LUNESSA_TEST_HELD_REACHED"), reached);
    home.env.insert(QStringLiteral("LUNESSA_TEST_HELD_RELEASE"), release);

    QProcess first;
    home.start(first);
    ASSERT_TRUE(test::processEventsUntil([&] { return QFileInfo::exists(reached); }, 60000, 20))
        << first.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGTERM);
    // The quit has begun once the program takes no more launches (its
    // socket goes); one that takes them to its end is given a few seconds.
    const QString socket = home.path("runtime/lunessa.socket");
    test::processEventsUntil([&] { return !QFileInfo::exists(socket); }, 5000, 20);

    QProcess second;
    home.start(second, {QStringLiteral("--first-frame")});
    QByteArray said;
    test::processEventsUntil(
        [&] {
            said += second.readAllStandardError();
            return second.state() == QProcess::NotRunning || said.contains("quitting");
        },
        30000, 20);
    EXPECT_EQ(second.state(), QProcess::Running)
        << "the launch ended while the earlier Lunessa still ran: " << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    const QByteArray shownEarly = second.readAllStandardOutput();
    EXPECT_TRUE(shownEarly.isEmpty()) << "a window beside the quitting Lunessa: " << shownEarly.toStdString();

    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE((shownEarly + second.readAllStandardOutput()).startsWith("first-frame "))
        << "the second launch showed no window: " << (said + second.readAllStandardError()).toStdString();
}

} // namespace
} // namespace lunessa
