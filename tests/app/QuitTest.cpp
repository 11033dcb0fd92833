// Quitting from any state: what the user confirmed (a save, an import, an
// export, a Save & Apply) is on disk, and applied, at the next start, the
// workers are done before the application object goes, and the real program
// ends a logout's SIGTERM with status 0 and takes its children along.

#include "ProgramHome.h"
#include "ShellFixture.h"
#include "app/LunessaApp.h"
#include "app/MainWindow.h"
#include "editor/EditorModel.h"
#include "editor/EditorView.h"
#include "engine/DesktopPictureRecord.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/formats/Uuid.h"
#include "model/PresetStore.h"
#include "model/WallpaperArchive.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerPool.h"
#include "ui/Updates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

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
    bool closesEditor = false; // the quit takes the editor down while the worker is held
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
        // The editor closed during the save: the wallpaper is applied without it.
        {"Save & Apply writing the presets, its editor closed", "presets-write", saveAndApply,
         {"stored.png", "Confirmed*"}, true},
        {"Save & Apply copying its picture, its editor closed", "library-copy", saveAndApply,
         {"stored.png", "Confirmed*"}, true},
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
            if (checkpoint.closesEditor)
                editor.reset();
            // Let go once the quit waits: its first round of events. The
            // application is the timer's context, so a timer the quit never
            // ran goes with it instead of firing in a later test.
            QTimer::singleShot(0, app.get(), [&latch] { latch->release(); });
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

// The quit command (the menu, Ctrl+Q, the tray and SIGTERM give it) during a
// Save & Apply: while the quit waits for the apply, the window it was started
// in stays on screen and says it is busy; once the wallpaper is applied and
// active, the windows close.
TEST_F(QuitTest, AQuitWaitingForASaveAndApplyKeepsItsWindowOnScreenAndBusy)
{
    const QString photo = sourceImage(QStringLiteral("photo.png"), Qt::darkCyan, {400, 300});
    PresetStore(library()).save({storedPreset(QStringLiteral("stored.png"))});
    auto app = makeApp();
    app->showMainWindow();
    app->navigation().beginCreation(WallpaperType::standard, {QUrl::fromLocalFile(photo)});
    QPointer<EditorView> view;
    ASSERT_TRUE(spinUntil([&] {
        view = app->mainWindow()->findChild<EditorView*>();
        return view && view->saveAndApplyButton()->isEnabled();
    }));
    WorkerLatch latch("render");
    view->model().setPresetName(QStringLiteral("Confirmed"));
    view->model().finishSave(true);
    ASSERT_TRUE(spinUntil([&] { return latch.reached() > 0; }));

    QTimer::singleShot(0, app.get(), [&app] { app->quit(); });
    QCoreApplication::exec();
    bool windowShown = false;
    QString saveAndApply;
    // Goes before the values the timer writes, and takes the timer along.
    QObject timerContext;
    // The quit's first round of events: it waits for the apply held on the worker.
    QTimer::singleShot(0, &timerContext, [&] {
        windowShown = app->mainWindow() && app->mainWindow()->isVisible() && view && view->isVisible();
        if (view)
            saveAndApply = qobject_cast<QAbstractButton*>(view->saveAndApplyButton())->text();
        latch.release();
    });
    const LunessaApp::Ending ending = app->finishBeforeExit();
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(saveAndApply, QStringLiteral("Applying…"));
    EXPECT_TRUE(ending.workFinished);
    EXPECT_TRUE(ending.workersStopped);
    EXPECT_EQ(app->mainWindow(), nullptr);
    app.reset();
    EXPECT_EQ(presetsAtNextStart(), (QStringList{"stored.png", "Confirmed*"}));
}

// Work that cannot finish within the bound is not waited for for ever, and
// the log says what was cut off: a save, or a Save & Apply while it applies.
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
    struct Case {
        const char* point;
        std::function<void(LunessaApp&)> start;
        QString logged;
    };
    const auto save
        = [photo](LunessaApp& app) { app.manager().savePreset(QStringLiteral("Too late"), photo, false, 0, 0, 1, 1); };
    const auto saveAndApply = [this, photo](LunessaApp& app) {
        editor = std::make_unique<EditorModel>(
            app.manager(), app.navigation(), std::nullopt, WallpaperType::standard, clock);
        QCoro::waitFor(editor->addImages({QUrl::fromLocalFile(photo)}, true));
        editor->setPresetName(QStringLiteral("Too late"));
        editor->finishSave(true);
    };
    const QList<Case> cases{
        {"library-copy", save, QStringLiteral("Quit before this was finished: saving wallpaper \"Too late\"")},
        {"render", saveAndApply,
            QStringLiteral("Quit before this was finished: saving and applying wallpaper \"Too late\"; applying a "
                           "wallpaper")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        lines.clear();
        WorkerLatch latch(c.point);
        auto app = makeApp();
        c.start(*app);
        ASSERT_TRUE(spinUntil([&] { return latch.reached() > 0; }));
        const LunessaApp::Ending ending = app->finishBeforeExit({std::chrono::milliseconds(50),
                                                                std::chrono::milliseconds(50)});
        EXPECT_FALSE(ending.workFinished);
        EXPECT_FALSE(ending.workersStopped);
        latch.release();
        ASSERT_TRUE(stopWorkers(std::chrono::seconds(20)));
        editor.reset();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], c.logged);
    }
    qInstallMessageHandler(previous);
}

// A picture the editor is still reading, or its canvas still scaling, when the
// program quits is not waited for: nothing the user confirmed depends on it.
// The quit ends, with status 0, while the work is still held on its thread.
// The editor is opened as the gallery's Edit opens it, behind the fade.
TEST_F(QuitTest, APictureTheEditorIsReadingOrScalingDoesNotHoldTheQuit)
{
    for (const char* point : {"image-decode", "canvas-scale"}) {
        SCOPED_TRACE(point);
        QDir(library()).removeRecursively();
        const SavedPreset preset = storedPreset(QStringLiteral("stored.png"));
        PresetStore(library()).save({preset});
        WorkerLatch latch(point);
        auto app = makeApp();
        app->showMainWindow();
        app->navigation().animated([&app, &preset] { app->navigation().openEditor(preset.id); });
        ASSERT_TRUE(spinUntil([&] { return latch.reached() > 0; }));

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
        // The gallery the editor was opened from may have begun its previews.
        EXPECT_TRUE(previewPool()->waitForDone(20000));
        EXPECT_TRUE(stopReaders());
    }
}

// Ctrl+Q quits from every window of Lunessa, as the menu's Quit does.
TEST_F(QuitTest, CtrlQQuitsFromEveryWindow)
{
    auto app = makeApp();
    const struct {
        const char* name;
        std::function<QWidget*(LunessaApp&)> show;
    } windows[] = {
        {"main window", [](LunessaApp& a) { a.showMainWindow(); return static_cast<QWidget*>(a.mainWindow()); }},
        {"first-run wizard",
         [](LunessaApp& a) {
             a.navigation().setRoute(AppRoute::wizard());
             a.showMainWindow();
             return static_cast<QWidget*>(a.mainWindow());
         }},
        {"settings", [](LunessaApp& a) { a.showSettingsWindow(); return a.settingsWindow(); }},
        {"about", [](LunessaApp& a) { a.showAboutWindow(); return a.aboutWindow(); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QWidget* window = w.show(*app);
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
        const QObject timers; // none outlives this round
        QTimer::singleShot(0, &timers, [window] {
            QWidget* focused = window->focusWidget();
            QTest::keyClick(focused ? focused : window, Qt::Key_Q, Qt::ControlModifier);
        });
        QTimer::singleShot(3000, &timers, [] { QCoreApplication::exit(2); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << "Ctrl+Q did not quit";
    }
}

// A quit during the gallery's fill does not wait for the previews: the reads
// in progress (held here) are left behind, those still queued never start,
// and no worker the quit waits for is busy with a preview.
TEST_F(QuitTest, AFillOfPreviewsDoesNotHoldTheQuit)
{
    QList<SavedPreset> presets;
    for (int i = 0; i < 40; ++i) {
        SavedPreset preset = storedPreset(QStringLiteral("stored.png"));
        preset.name = QStringLiteral("Wallpaper %1").arg(i);
        presets.append(preset);
    }
    PresetStore(library()).save(presets);
    WorkerLatch latch("thumbnail-read");
    auto app = makeApp();
    app->showMainWindow();
    ASSERT_TRUE(spinUntil([&] { return latch.reached() > 0; }));

    const LunessaApp::Ending ending = app->finishBeforeExit();
    EXPECT_TRUE(ending.workFinished);
    EXPECT_TRUE(ending.workersStopped);
    EXPECT_TRUE(ending.readsLeft);
    const int held = latch.reached();
    EXPECT_LE(held, previewPool()->maxThreadCount());

    app.reset();
    latch.release();
    EXPECT_TRUE(previewPool()->waitForDone(20000));
    EXPECT_EQ(latch.reached(), held); // the queued reads never began
    EXPECT_TRUE(stopReaders());
}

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

// A large photograph and three offscreen displays, for a Save & Apply that
// takes a while.
struct SaveAndApplyFiles {
    QTemporaryDir files;
    QString photo = files.filePath(QStringLiteral("large.jpg"));
    QString screens = files.filePath(QStringLiteral("screens.json"));
    bool made = false;

    SaveAndApplyFiles()
    {
        QImage image(9000, 4500, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x * 255 / image.width(), y * 255 / image.height(), (x ^ y) & 0xff);
        }
        QFile file(screens);
        made = files.isValid() && image.save(photo, "JPEG", 90) && file.open(QIODevice::WriteOnly)
               && file.write(R"({"screens":[
            {"name":"DP-1","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
            {"name":"DP-2","x":1920,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
            {"name":"DP-3","x":3840,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                      > 0;
    }

    // The program of `home` on these displays, driven through a Save & Apply
    // of the photograph named "Driven" (tests/plugins/SaveAndApplyDriver.cpp);
    // `then` "close" closes its window once it is confirmed.
    void drive(ProgramHome& home, const QString& then = QString()) const
    {
        home.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
        home.env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(LUNESSA_TEST_PLUGIN_DIR));
        home.env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                        QStringLiteral("lunessa-save-and-apply:%1|Driven%2")
                            .arg(photo, then.isEmpty() ? QString() : QLatin1Char('|') + then));
    }
};

std::optional<SavedPreset> drivenPreset(const ProgramHome& home)
{
    const std::optional<PresetStore::Loaded> loaded = PresetStore(home.path("data/Lunessa")).load();
    for (const SavedPreset& p : loaded ? loaded->presets : QList<SavedPreset>()) {
        if (p.name == QStringLiteral("Driven"))
            return p;
    }
    return std::nullopt;
}

// What the next start of the program would not find of the driven
// wallpaper: saved, marked active, and set on all three displays ("" when
// all is there).
QString whatTheNextStartLacks(const ProgramHome& home)
{
    QString lacks;
    const std::optional<SavedPreset> saved = drivenPreset(home);
    const UserDefaults settings(home.path("config/Lunessa/settings.plist"));
    const QHash<quint32, RecordedPicture> shown = DesktopPictureRecord::read(settings);
    const std::optional<DefaultsValue> active = settings.object(QLatin1String(WallpaperManager::activePresetKey));
    if (!saved)
        lacks += QStringLiteral(" not saved");
    else if (!active || active->toString() != uuidString(saved->id))
        lacks += QStringLiteral(" not active");
    if (shown.size() != 3)
        lacks += QStringLiteral(" set on %1 displays").arg(shown.size());
    return lacks;
}

// A logout's SIGTERM at a sweep of moments of a Save & Apply of a large
// photograph on three displays, from the confirmation (Return in the save
// dialog) to the end of the apply: each quit ends with status 0 and the
// wallpaper saved, set on every display and active at the next start. A
// plugin that Qt loads into the program (tests/plugins) does the Save & Apply
// through the program's own widgets, from its first-run wizard.
TEST(QuitProgramTest, SigtermAfterASaveAndApplyEndsWithTheWallpaperAppliedAndActive)
{
    if (qEnvironmentVariableIsSet("LUNESSA_UNDER_TSAN"))
        GTEST_SKIP() << "Eighteen runs of the real program through a Save & Apply of a 40-megapixel picture "
                        "outlast the test's time-out under ThreadSanitizer; QuitTest holds the same hand-offs "
                        "in one process with the checker on.";
    const SaveAndApplyFiles files;
    ASSERT_TRUE(files.made);

    struct Round {
        qint64 written = -1; // ms from the confirmation to the presets file naming the wallpaper
        qint64 active = -1; // ms from the confirmation to the settings naming it active
        QString failure;
    };
    // Quits `quitAfterMs` after the confirmation; with none, once the
    // wallpaper is active. Then checks what the next start would find.
    const auto run = [&](std::optional<qint64> quitAfterMs) {
        Round round;
        ProgramHome home;
        files.drive(home);
        const QString presetsFile = home.path("data/Lunessa/lunessa_presets.json");
        const QString settingsFile = home.path("config/Lunessa/settings.plist");
        QProcess program;
        home.start(program);
        if (program.state() == QProcess::NotRunning)
            return Round{-1, -1, QStringLiteral("did not start")};
        QByteArray errors;
        QElapsedTimer since;
        since.start();
        while (!errors.contains("lunessa-driver: confirmed")) {
            if (since.hasExpired(120000) || program.state() == QProcess::NotRunning)
                return Round{-1, -1, QStringLiteral("no Save & Apply: ") + QString::fromLocal8Bit(errors)};
            program.waitForReadyRead(2);
            errors += program.readAllStandardError();
        }
        since.start();
        QString id;
        const auto fileHolds = [](const QString& path, const QString& text) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
        };
        while (program.state() == QProcess::Running) {
            if (round.written < 0 && fileHolds(presetsFile, QStringLiteral("\"Driven\""))) {
                round.written = since.elapsed();
                if (const std::optional<SavedPreset> saved = drivenPreset(home))
                    id = uuidString(saved->id);
            }
            if (round.active < 0 && !id.isEmpty() && fileHolds(settingsFile, id))
                round.active = since.elapsed();
            if (quitAfterMs ? since.elapsed() >= *quitAfterMs : round.active >= 0)
                break;
            if (since.hasExpired(120000))
                return Round{-1, -1, QStringLiteral("the wallpaper never became active")};
            QThread::usleep(500);
        }
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(60000))
            return Round{-1, -1, QStringLiteral("still running")};
        errors += program.readAllStandardError();
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            round.failure
                = QStringLiteral("exit status %1: %2").arg(program.exitCode()).arg(QString::fromLocal8Bit(errors));

        round.failure += whatTheNextStartLacks(home);
        return round;
    };

    // Once through to the end, for the length of the Save & Apply.
    const Round whole = run(std::nullopt);
    ASSERT_EQ(whole.failure.toStdString(), "");
    ASSERT_GE(whole.written, 0);
    ASSERT_GT(whole.active, whole.written);
    const int rounds = 16;
    QStringList failures;
    for (int k = 0; k <= rounds; ++k) {
        const qint64 quitAfter = whole.active * k / rounds;
        const Round round = run(quitAfter);
        if (!round.failure.isEmpty())
            failures.append(QStringLiteral("SIGTERM %1 ms after Return (presets written at %2 ms, active at %3 ms):%4")
                                .arg(quitAfter)
                                .arg(whole.written)
                                .arg(whole.active)
                                .arg(round.failure));
    }
    EXPECT_EQ(failures.join(u'\n').toStdString(), "");
}

// The real program quits during its gallery's fill while a preview read of
// it is held in an image decoder: the quit does not wait for the read, and
// Lunessa started right after it starts and shows its window.
TEST(QuitProgramTest, AQuitDuringAHeldPreviewReadEndsAndALaunchAfterItStarts)
{
    ProgramHome home;
    ASSERT_TRUE(home.dir.isValid());
    // One wallpaper, whose picture holds the thread that reads its preview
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
    ASSERT_TRUE(first.waitForFinished(20000)) << "the quit waited for the preview being read";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(release));

    QProcess second;
    home.start(second, {QStringLiteral("--first-frame")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().startsWith("first-frame "))
        << "the second launch showed no window: " << second.readAllStandardError().toStdString();
    QFile(release).open(QIODevice::WriteOnly);
}

// With no tray (stock GNOME), closing the last window is the Quit command.
// Closed during a Save & Apply, the window stays on screen and busy until the
// wallpaper is set and active, and closes then; a launch meanwhile waits for
// the quit to end and then gets its window.
TEST(QuitProgramTest, ClosingTheLastWindowDuringASaveAndApplyQuitsAsTheQuitCommandDoes)
{
    const SaveAndApplyFiles files;
    ASSERT_TRUE(files.made);
    ProgramHome home;
    files.drive(home, QStringLiteral("close"));
    QProcess program;
    home.start(program);
    QByteArray said;
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            said += program.readAllStandardError();
            return said.contains("lunessa-driver: closed") || program.state() == QProcess::NotRunning;
        },
        120000, 20))
        << said.toStdString();
    // Once it takes no more launches, its quit has begun.
    const QString socket = home.path("runtime/lunessa.socket");
    test::processEventsUntil([&] { return !QFileInfo::exists(socket); }, 10000, 20);
    home.env.remove(QStringLiteral("QT_QPA_GENERIC_PLUGINS"));
    QProcess second;
    home.start(second, {QStringLiteral("--first-frame")});

    ASSERT_TRUE(program.waitForFinished(120000));
    said += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(whatTheNextStartLacks(home).toStdString(), "");
    QStringList screen; // what the driver saw on screen after the close
    bool closed = false;
    for (const QByteArray& line : said.split('\n')) {
        if (closed && line.startsWith("lunessa-driver: "))
            screen.append(QString::fromUtf8(line.mid(16)));
        closed = closed || line == "lunessa-driver: closed";
    }
    qsizetype lastBusy = -1;
    for (qsizetype i = 0; i < screen.size(); ++i) {
        if (screen[i].startsWith(QLatin1String("shown busy ")))
            lastBusy = i;
    }
    EXPECT_GE(lastBusy, 0) << "no window said it was busy: " << screen.join(QStringLiteral(", ")).toStdString();
    const qsizetype firstNothing = screen.indexOf(QStringLiteral("nothing shown"));
    EXPECT_TRUE(firstNothing < 0 || firstNothing > lastBusy)
        << "the window went before the work ended: " << screen.join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().startsWith("first-frame "))
        << "the launch during the quit showed no window: " << second.readAllStandardError().toStdString();
}

// "Open with" of a large selection while Lunessa runs (the desktop file
// passes every file): the launch ends at once with status 0, hands over what
// fits in one message and names the rest, and the running Lunessa refuses
// nothing. A launch of a hundred documents hands all of them over: the
// archive last among them is imported.
TEST(QuitProgramTest, ALargeSelectionOpenedWhileLunessaRunsEndsAtOnce)
{
    ProgramHome home;
    ASSERT_TRUE(home.dir.isValid());
    // A library of one small wallpaper, so that the start has little to do.
    const QString library = home.path("data/Lunessa");
    ASSERT_TRUE(QDir().mkpath(library));
    {
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QDir(library).filePath(QStringLiteral("kept.png"))));
        SavedPreset kept;
        kept.id = QUuid::createUuid();
        kept.name = QStringLiteral("Kept");
        kept.imageFilename = QStringLiteral("kept.png");
        kept.scale = 1;
        kept.previewScale = 1;
        PresetStore(library).save({kept});
    }
    UserDefaults(home.path("config/Lunessa/settings.plist"))
        .set(QStringLiteral("hasCompletedWizard"), DefaultsValue(true));
    const QString selection = home.path("A selection of photographs from the trip");
    ASSERT_TRUE(QDir().mkpath(selection));
    QStringList photographs;
    for (int i = 0; i < 20000; ++i) {
        photographs.append(QDir(selection).filePath(QStringLiteral("photograph %1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
        QFile(photographs.last()).open(QIODevice::WriteOnly);
    }
    // An archive of one wallpaper "Shared", made by another library.
    const QString archive = home.path("shared.lunessawallpapers");
    {
        QTemporaryDir other;
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QDir(other.path()).filePath(QStringLiteral("shared.png"))));
        SavedPreset shared;
        shared.id = QUuid::createUuid();
        shared.name = QStringLiteral("Shared");
        shared.imageFilename = QStringLiteral("shared.png");
        shared.scale = 1;
        shared.previewScale = 1;
        WallpaperArchive::exportArchive({shared}, other.path(), archive);
    }

    QProcess running;
    home.start(running);
    const QString presets = home.path("data/Lunessa/lunessa_presets.json");
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return QFileInfo::exists(home.path("runtime/lunessa.socket")) && QFileInfo::exists(presets); }, 60000,
        20));

    const auto launch = [&](const QStringList& documents, QByteArray& said) {
        QProcess later;
        QElapsedTimer took;
        took.start();
        home.start(later, documents);
        EXPECT_TRUE(later.waitForFinished(90000));
        said = later.readAllStandardError();
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << said.toStdString();
        return took.elapsed();
    };
    QByteArray said;
    // What any launch takes to start and hand over, on this machine now.
    const qint64 plain = launch({}, said);
    const qint64 took = launch(photographs.mid(0, 19999) + QStringList{archive}, said);
    // Not the wait for a quitting Lunessa (a minute): on an idle machine it
    // takes a fraction of a second more than a plain launch, on a loaded one
    // (the sanitizers, parallel tests) some seconds.
    EXPECT_LT(took, plain + 30000) << "a plain launch took " << plain << " ms\n" << said.toStdString();
    EXPECT_TRUE(said.contains("were not handed to the running Lunessa")) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("to \"%1\"").arg(archive).toUtf8())) << said.toStdString();

    launch(photographs.mid(0, 99) + QStringList{archive}, said);
    EXPECT_FALSE(said.contains("were not handed") || said.contains("did not take")) << said.toStdString();
    EXPECT_TRUE(test::processEventsUntil(
        [&] {
            QFile file(presets);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"Shared\"");
        },
        60000, 20));

    ::kill(pid_t(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(60000));
    const QByteArray log = running.readAllStandardError();
    EXPECT_LE(log.count("Refused"), 3) << log.toStdString();
    EXPECT_EQ(running.exitCode(), 0) << log.toStdString();
}

} // namespace
} // namespace lunessa
