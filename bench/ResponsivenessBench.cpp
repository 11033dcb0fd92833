// How responsive the window stays while large images are read, applied and
// saved; the memory a huge photograph takes to apply; and what the creation
// modal's animated illustration costs. Prints each figure beside its target.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_ResponsivenessBench
//   build/bench/bench_ResponsivenessBench
//
// GUI stall: the longest gap between the beats of a 2 ms timer on the GUI
// thread, less the beat itself, from the start of the action until it ended
// and the window painted its result. The GNOME cases use the GNOME backend
// with a stand-in `gsettings` on PATH that takes 0.2 s per call. Peak memory:
// the high-water mark of resident memory (VmHWM) of a fresh process (this
// program, run again) that applies the photograph once. Creation modal: CPU time of this process over
// 5 s with the modal open on the animated (time-of-day) illustration, and on
// the still one (Static).

#include "BenchRig.h"
#include "editor/EditorModel.h"
#include "editor/EditorView.h"
#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "onboarding/CreationModal.h"
#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/Clock.h"
#include "platform/system/CommandRunner.h"
#include "platform/system/UserDefaults.h"
#include "support/GeneratedJpeg.h"
#include "support/RecordingWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <time.h>

using namespace lunessa;

namespace {

constexpr double kStallTargetMs = 50;
constexpr double kPeakTargetMb = 400;
constexpr double kCpuTargetPercent = 10;

// The scale that makes an image cover the 10240 x 2160 canvas.
double coverScale(QSize image)
{
    return std::max(10240.0 / image.width(), 2160.0 / image.height());
}

// Runs the event loop until the condition holds, then a little longer so the
// window paints what changed. The loop sleeps between events as the
// application's own does: a loop that polls without waiting would itself keep
// a core busy and hide what the window costs.
void spinUntil(const std::function<bool()>& done, int afterMs = 300)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QElapsedTimer total, after;
    total.start();
    bool reached = false;
    const auto look = [&] {
        if (!reached && (done() || total.elapsed() >= 120000)) {
            reached = true;
            after.start();
        }
        if (reached && after.elapsed() >= afterMs)
            loop.quit();
    };
    QObject::connect(&check, &QTimer::timeout, &loop, look);
    check.start();
    loop.exec();
}

// An engine over the three displays with its library in `folder`.
struct Engine {
    std::shared_ptr<FixedScreens> screens = std::make_shared<FixedScreens>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(defaults);
    std::unique_ptr<WallpaperManager> manager;

    Engine(const QString& folder, std::shared_ptr<DesktopPictureSetter> desktop)
    {
        screens->setScreens(threeDisplays());
        WallpaperManager::Services s;
        s.screens = screens;
        s.desktop = std::move(desktop);
        s.workspace = std::make_shared<RecordingWorkspace>();
        s.settings = settings.get();
        s.defaults = defaults;
        manager = std::make_unique<WallpaperManager>(std::move(s), PresetStore(folder));
        manager->refreshScreens();
    }
};

// The GNOME backend with the stand-in gsettings of `bin` first on PATH.
std::shared_ptr<DesktopPictureSetter> gnomeDesktop(const QString& bin, const QString& composedFolder,
                                                   std::shared_ptr<FixedScreens> screens)
{
    const QString script = QDir(bin).filePath(QStringLiteral("gsettings"));
    QFile file(script);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("#!/bin/sh\nsleep 0.2\n[ \"$1\" = get ] && echo \"''\"\nexit 0\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    qputenv("PATH", (bin + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
    return std::make_shared<GnomeDesktopPictureSetter>(GnomeDesktopPictureSetter::gnomeSchema(),
                                                       std::make_shared<ProcessCommandRunner>(), composedFolder,
                                                       [fixed = std::move(screens)] { return fixed->screens(); });
}

SavedPreset staticPreset(const QString& fileName, QSize size)
{
    SavedPreset p;
    p.id = QUuid::createUuid();
    p.name = fileName;
    p.imageFilename = fileName;
    p.scale = coverScale(size);
    p.previewScale = 1;
    return p;
}

// ---- The child process: applies one JPEG of the library, reports, exits ----

int applyChild(const QString& library, const QString& fileName, QSize size)
{
    Engine engine(library, std::make_shared<RecordingDesktopPictureSetter>());
    const bool applied = QCoro::waitFor(engine.manager->applyPreset(staticPreset(fileName, size)));
    std::printf("%s\npeak_mb %.1f\n",
                applied ? "applied"
                        : qPrintable(QStringLiteral("refused: %1")
                                         .arg(engine.manager->lastError().value_or(QStringLiteral("no message")))),
                peakResidentMb());
    return applied ? 0 : 1;
}

struct ChildRun {
    bool applied = false;
    double peakMb = 0;
};

ChildRun runApplyChild(const QString& self, const QString& library, const QString& fileName, QSize size)
{
    QProcess child;
    child.start(self, {QStringLiteral("--apply"), library, fileName, QString::number(size.width()),
                       QString::number(size.height())});
    if (!child.waitForFinished(600000))
        return {};
    ChildRun run;
    run.applied = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("peak_mb "))
            run.peakMb = line.mid(8).toDouble();
    }
    return run;
}

// ---- The figures ----

double editorAddStall(const QString& userFile)
{
    QTemporaryDir library;
    Engine engine(library.path(), std::make_shared<RecordingDesktopPictureSetter>());
    AppNavigation navigation;
    EditorView view(*engine.manager, navigation, std::nullopt, WallpaperType::standard);
    view.resize(1280, 800);
    view.show();
    spinUntil([] { return true; });
    Heartbeat beat;
    beat.start();
    QCoro::Task<void> adding = view.model().addImages({QUrl::fromLocalFile(userFile)}, false);
    bool done = false;
    // Values as parameters, never captures: the lambda object is gone while the coroutine waits.
    auto finished = [](QCoro::Task<void> task, bool* finishedFlag) -> QCoro::Task<void> {
        co_await std::move(task);
        *finishedFlag = true;
    }(std::move(adding), &done);
    spinUntil([&] { return done; });
    const double stall = beat.stop();
    if (view.model().pictures().isEmpty())
        std::fprintf(stderr, "the editor did not add the image\n");
    return stall;
}

double gnomeApplyStall(const QString& bin, const QString& libraryFolder, const QString& fileName, QSize size)
{
    QTemporaryDir composed;
    auto screens = std::make_shared<FixedScreens>();
    screens->setScreens(threeDisplays());
    Engine engine(libraryFolder, gnomeDesktop(bin, composed.path(), screens));
    Heartbeat beat;
    beat.start();
    bool done = false;
    bool applied = false;
    auto run = [](WallpaperManager* manager, SavedPreset preset, bool* appliedFlag, bool* doneFlag) -> QCoro::Task<void> {
        QCoro::Task<bool> applying = manager->applyPreset(preset);
        *appliedFlag = co_await std::move(applying);
        *doneFlag = true;
    }(engine.manager.get(), staticPreset(fileName, size), &applied, &done);
    spinUntil([&] { return done; }, 50);
    const double stall = beat.stop();
    if (!applied)
        std::fprintf(stderr, "the GNOME apply failed: %s\n",
                     qPrintable(engine.manager->lastError().value_or(QStringLiteral("refused"))));
    return stall;
}

double saveAndApplyStall(const QString& bin, const QString& userFile)
{
    QTemporaryDir library, composed;
    auto screens = std::make_shared<FixedScreens>();
    screens->setScreens(threeDisplays());
    Engine engine(library.path(), gnomeDesktop(bin, composed.path(), screens));
    AppNavigation navigation;
    EditorView view(*engine.manager, navigation, std::nullopt, WallpaperType::standard);
    view.resize(1280, 800);
    view.show();
    QCoro::waitFor(view.model().addImages({QUrl::fromLocalFile(userFile)}, true));
    spinUntil([] { return true; });
    Heartbeat beat;
    beat.start();
    view.model().finishSave(true);
    spinUntil([&] { return !view.model().isApplying() && !engine.manager->isApplying(); });
    const double stall = beat.stop();
    if (engine.manager->presets().isEmpty() || engine.manager->lastError())
        std::fprintf(stderr, "Save & Apply failed: %s\n",
                     qPrintable(engine.manager->lastError().value_or(QStringLiteral("nothing saved"))));
    return stall;
}

// still: the Static type selected, whose illustration does not move.
double creationModalCpu(bool still)
{
    QTemporaryDir library;
    Engine engine(library.path(), std::make_shared<RecordingDesktopPictureSetter>());
    AppNavigation navigation;
    QWidget window;
    window.resize(1280, 800);
    window.show();
    CreationModal::Options options;
    options.reduceMotion = false;
    auto* modal = new CreationModal(navigation, *engine.manager, options, &window);
    modal->setGeometry(window.rect());
    modal->show(); // opens on the time-of-day type, whose illustration moves
    if (still)
        modal->step(-1); // Dynamic -> Static
    spinUntil([] { return true; }, 1000); // the card's entrance and the cross-fade
    const auto cpuSeconds = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Only the application's own timers wake the loop meanwhile.
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
}

void printLine(const char* what, double value, const char* unit, const char* comparison, double target)
{
    const bool met = comparison[0] == '<' ? value < target : value >= target;
    std::printf("%-58s %9.1f %-3s  target %s %.0f %s  %s\n", what, value, unit, comparison, target, unit,
                met ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform is named (QT_QPA_PLATFORM=xcb under Xvfb
    // gives the creation modal a display's frame pacing).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 6 && QByteArray(argv[1]) == "--apply") {
        QGuiApplication app(argc, argv);
        return applyChild(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]),
                          QSize(QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt()));
    }
    QApplication app(argc, argv);
    // `--only add|gnome|save|memory|modal` measures one figure (for profiling).
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype onlyAt = arguments.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 ? arguments.value(onlyAt + 1) : QString();
    const auto wanted = [&only](const char* figure) { return only.isEmpty() || only == QLatin1String(figure); };
    // `--save-runs N`: how many times Save & Apply is measured (default 10).
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--save-runs"));
    const int saveRuns = runsAt >= 0 ? std::max(1, arguments.value(runsAt + 1).toInt()) : 10;
    QTemporaryDir work, bin, library;
    const auto fixture = [&](const QString& name, QSize size, const QString& folder) {
        QString path = QDir(folder).filePath(name);
        if (!test::writeGeneratedJpeg(path, size))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    };
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("machine load (1, 5, 15 min): %s", load.readLine().constData());
    }
    std::printf("Writing the photographs...\n");
    std::fflush(stdout);
    const QString wide =
        wanted("add") ? fixture(QStringLiteral("wide-16000x3200.jpg"), {16000, 3200}, work.path()) : QString();
    if (wanted("gnome"))
        fixture(QStringLiteral("preset-12000x4000.jpg"), {12000, 4000}, library.path());
    const QString presetUser =
        wanted("save") ? fixture(QStringLiteral("user-12000x4000.jpg"), {12000, 4000}, work.path()) : QString();
    if (wanted("memory")) {
        fixture(QStringLiteral("huge-17042x11569.jpg"), {17042, 11569}, library.path());
        fixture(QStringLiteral("huge-20000x14000.jpg"), {20000, 14000}, library.path());
    }

    // The same heartbeat with nothing to do: what the machine itself adds.
    Heartbeat idle;
    idle.start();
    spinUntil([] { return true; }, 2000);
    const double noise = idle.stop();
    std::printf("\n");
    std::printf("%-58s %9.1f ms  (no target: the machine's own delays)\n", "Longest GUI stall with nothing to do", noise);
    std::fflush(stdout);

    if (wanted("add"))
        printLine("Longest GUI stall: editor adds a 16000x3200 JPEG", editorAddStall(wide), "ms", "<", kStallTargetMs);
    if (wanted("gnome"))
        printLine("Longest GUI stall: GNOME apply, 12000x4000 on three displays",
                  gnomeApplyStall(bin.path(), library.path(), QStringLiteral("preset-12000x4000.jpg"), {12000, 4000}),
                  "ms", "<", kStallTargetMs);
    if (wanted("save")) {
        // Each run beside the idle heartbeat just before it; what counts is
        // the worst stall above the machine's own delay of the same run.
        double worstAbove = 0;
        for (int run = 0; run < saveRuns; ++run) {
            Heartbeat quiet;
            quiet.start();
            spinUntil([] { return true; }, 1000);
            const double idleMs = quiet.stop();
            const double stall = saveAndApplyStall(bin.path(), presetUser);
            worstAbove = std::max(worstAbove, stall - idleMs);
            std::printf("  Save & Apply run %2d: longest stall %6.1f ms, idle heartbeat %5.1f ms, above idle %6.1f ms\n",
                        run + 1, stall, idleMs, stall - idleMs);
            std::fflush(stdout);
        }
        printLine(qPrintable(QStringLiteral("Worst stall above idle: Save & Apply 12000x4000 (GNOME), %1 runs").arg(saveRuns)),
                  worstAbove, "ms", "<", kStallTargetMs);
    }
    if (wanted("memory")) {
        const QString self = QCoreApplication::applicationFilePath();
        const ChildRun huge =
            runApplyChild(self, library.path(), QStringLiteral("huge-17042x11569.jpg"), {17042, 11569});
        const ChildRun larger =
            runApplyChild(self, library.path(), QStringLiteral("huge-20000x14000.jpg"), {20000, 14000});
        printLine("Peak memory: apply 17042x11569 JPEG on 2x3840x2160+2560x1440", huge.peakMb, "MB", "<",
                  kPeakTargetMb);
        std::printf("%-58s %9s      target applied  %s (peak %.0f MB; 17042x11569 %s)\n",
                    "20000x14000 JPEG on the same displays", larger.applied ? "applied" : "refused",
                    larger.applied ? "met" : "MISSED", larger.peakMb, huge.applied ? "applied" : "refused");
    }
    if (wanted("modal")) {
        printLine("Creation modal, animated illustration: CPU of one core", creationModalCpu(false), "%", "<",
                  kCpuTargetPercent);
        std::printf("%-58s %9.1f %%    (nothing moves: should be about 0)\n",
                    "Creation modal, Static selected: CPU of one core", creationModalCpu(true));
    }
    return 0;
}
