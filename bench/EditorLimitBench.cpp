// The editor at its limit: a time-based wallpaper of sixteen 6000 x 4000
// photographs, and one of 48 (as an import brings), on three 3840 x 2160
// displays, in a window routed as the application's: the gallery, Edit, one
// time changed, Save & Apply until the gallery is back; beside it the engine
// applies the same wallpaper from the library by itself, the gallery on
// screen. Every figure comes from a fresh process (this program, run again):
// peak memory is its high-water mark of resident memory (VmHWM), after the
// open and at the end; the GUI step is the longest gap between the beats of
// a 2 ms timer on the GUI thread, less the beat.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_EditorLimitBench
//   build/bench/bench_EditorLimitBench                  (offscreen)
//   QT_QPA_PLATFORM=xcb DISPLAY=:N build/bench/bench_EditorLimitBench   (under Xvfb)
//   LUNESSA_BENCH_STALLS=N ...   also names each GUI-thread event over N ms (10 when empty)

#include "BenchRig.h"
#include "app/RootView.h"
#include "editor/EditorModel.h"
#include "editor/EditorView.h"
#include "engine/WallpaperManager.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerPool.h"
#include "support/GeneratedJpeg.h"
#include "support/RecordingWorkspace.h"
#include "ui/DarkTheme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace lunessa;

namespace {

constexpr QSize kPhoto(6000, 4000);
constexpr double kStallTargetMs = 50;
constexpr double kOpenTargetMb = 400;
constexpr double kOverEngineTargetMb = 200;

// With LUNESSA_BENCH_STALLS set, names every event the GUI thread took
// longer than 10 ms over (its receiver and type, outermost events only): where
// a long GUI step comes from.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_timed && m_depth > 0 && event->type() == QEvent::Paint) {
            QElapsedTimer paint;
            paint.start();
            const bool handled = QApplication::notify(receiver, event);
            const double ms = paint.nsecsElapsed() / 1e6;
            if (ms > m_threshold / 4)
                std::fprintf(stderr, "    paint %.1f ms: %s\n", ms, receiver->metaObject()->className());
            return handled;
        }
        if (!m_timed || m_depth > 0)
            return QApplication::notify(receiver, event);
        QElapsedTimer took;
        took.start();
        const double cpuBefore = threadCpuMs();
        ++m_depth;
        const QByteArray what = receiver ? QByteArray(receiver->metaObject()->className()) + " "
                + receiver->objectName().toUtf8() : QByteArray("?");
        const int type = int(event->type());
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = took.nsecsElapsed() / 1e6;
        if (ms > m_threshold)
            std::fprintf(stderr, "  step %.1f ms (%.1f ms on the CPU) ending at %.3f s: event %d to %s\n", ms,
                         threadCpuMs() - cpuBefore, monotonicSeconds(), type, what.constData());
        return handled;
    }

private:
    static double monotonicSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + now.tv_nsec / 1e9;
    }
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + now.tv_nsec / 1e6;
    }

    bool m_timed = qEnvironmentVariableIsSet("LUNESSA_BENCH_STALLS");
    // LUNESSA_BENCH_STALLS=N names the events over N ms instead.
    double m_threshold = qEnvironmentVariableIntValue("LUNESSA_BENCH_STALLS") > 0
        ? qEnvironmentVariableIntValue("LUNESSA_BENCH_STALLS")
        : 10;
    int m_depth = 0;
};

// Runs the event loop (sleeping between events, as the application's does)
// until the condition holds, then a little longer so the window paints.
void spinUntil(const std::function<bool()>& done, int afterMs = 200)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QElapsedTimer total, after;
    total.start();
    bool reached = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!reached && (done() || total.elapsed() >= 600000)) {
            reached = true;
            after.start();
        }
        if (reached && after.elapsed() >= afterMs)
            loop.quit();
    });
    check.start();
    loop.exec();
}

// Three 3840 x 2160 displays side by side: an 11520 x 2160 canvas.
QList<ScreenInfo> threeFourKDisplays()
{
    QList<ScreenInfo> list;
    for (int i = 0; i < 3; ++i) {
        ScreenInfo s;
        s.displayID = quint32(i + 1);
        s.frame = QRectF(3840 * i, 0, 3840, 2160);
        s.nativeRect = s.frame.toRect();
        s.backingScaleFactor = 1;
        s.pixelSize = QSize(3840, 2160);
        s.localizedName = QStringLiteral("Display %1").arg(i + 1);
        s.connectorName = QStringLiteral("DP-%1").arg(i + 1);
        list.append(s);
    }
    return list;
}

struct Engine {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(defaults);
    std::unique_ptr<WallpaperManager> manager;

    explicit Engine(const QString& library)
    {
        WallpaperManager::Services s;
        auto screens = std::make_shared<FixedScreens>();
        screens->setScreens(threeFourKDisplays());
        s.screens = std::move(screens);
        s.desktop = std::make_shared<RecordingDesktopPictureSetter>();
        s.workspace = std::make_shared<RecordingWorkspace>();
        s.settings = settings.get();
        s.defaults = defaults;
        manager = std::make_unique<WallpaperManager>(std::move(s), PresetStore(library));
        manager->refreshScreens();
    }
};

// The library's one preset (written by the parent).
SavedPreset thePreset(WallpaperManager& manager)
{
    return manager.presets().value(0);
}

// The main window's content as the application builds it: the screen of the
// route (the gallery or the editor), changed with the application's fade.
struct Window {
    ThumbnailPassGate gate;
    RootView root;

    Window(Engine& engine, AppNavigation& navigation)
        : root(*engine.manager, navigation, *engine.settings, screens(engine, navigation, gate), false)
    {
        root.resize(1280, 800);
    }

    static ShellScreens screens(Engine& engine, AppNavigation& navigation, ThumbnailPassGate& gate)
    {
        ShellScreens made;
        made.makeScreen = [&engine, &navigation, &gate](const RouteScreen& screen, QWidget* parent) -> QWidget* {
            if (screen.kind == RouteScreen::Kind::editor)
                return new EditorView(*engine.manager, navigation, screen.presetId, screen.initialType, parent);
            return new GalleryView(*engine.manager, navigation, gate, {}, parent);
        };
        return made;
    }

    // Found, not asked for: asking makes a screen still due at once.
    EditorView* editor() const { return root.findChild<EditorView*>(); }
};

// Shows the gallery and lets it settle (its thumbnails read).
void showGallery(Window& window)
{
    window.root.show();
    spinUntil([&] { return window.gate.outstanding() == 0; }, 1500);
}

// ---- The child processes ----

int editorChild(const QString& library, bool openOnly)
{
    Engine engine(library);
    const SavedPreset preset = thePreset(*engine.manager);
    AppNavigation navigation;
    Window window(engine, navigation);
    showGallery(window);

    // Edit, as the gallery's card does it.
    Heartbeat beat;
    QElapsedTimer clock;
    beat.start();
    clock.start();
    navigation.animated([&] { navigation.openEditor(preset.id); });
    if (qEnvironmentVariableIsSet("LUNESSA_BENCH_STALLS"))
        std::fprintf(stderr, "  editor built and shown in %lld ms\n", qint64(clock.elapsed()));
    // The editor is made on a later turn of the event loop, under the fade.
    QPointer<EditorModel> model;
    const auto allListed = [&] {
        if (!model && window.editor())
            model = &window.editor()->model();
        return model && model->pictures().size() == preset.timeVariants.size();
    };
    spinUntil(allListed);
    const double openMs = clock.elapsed();
    const double openStall = beat.stop();
    const double openPeak = peakResidentMb();
    std::printf("open_ms %.0f\nopen_stall %.1f\nopen_peak %.1f\n", openMs, openStall, openPeak);
    std::fflush(stdout);
    if (openOnly || !allListed())
        return allListed() ? 0 : 1;

    // One time changed, then Save & Apply until the wallpaper is on the
    // displays and the gallery is back.
    TimeVariant edited = model->variants().value(1);
    edited.minute = 30;
    model->setVariant(1, edited);
    spinUntil([] { return true; }, 100);
    beat.start();
    clock.restart();
    model->finishSave(true);
    spinUntil([&] { return !model && !engine.manager->isApplying() && window.root.currentScreen()
                           && window.root.currentScreen()->kind == RouteScreen::Kind::gallery; },
              500);
    const double saveMs = clock.elapsed();
    const double saveStall = beat.stop();
    const bool ok = !engine.manager->lastError() && engine.manager->activePresetId() == preset.id;
    std::printf("save_ms %.0f\nsave_stall %.1f\nsave_peak %.1f\nok %d\n", saveMs, saveStall, peakResidentMb(),
                ok ? 1 : 0);
    if (!ok)
        std::fprintf(stderr, "Save & Apply failed: %s\n",
                     qPrintable(engine.manager->lastError().value_or(QStringLiteral("not active"))));
    return ok ? 0 : 1;
}

int engineChild(const QString& library)
{
    Engine engine(library);
    AppNavigation navigation;
    Window window(engine, navigation);
    showGallery(window);
    // Applied from the library with the gallery on screen, as its card does.
    Heartbeat beat;
    QElapsedTimer clock;
    beat.start();
    clock.start();
    bool done = false;
    bool applied = false;
    auto run = [](WallpaperManager* manager, SavedPreset preset, bool* appliedFlag, bool* doneFlag) -> QCoro::Task<void> {
        QCoro::Task<bool> applying = manager->applyPreset(preset);
        *appliedFlag = co_await std::move(applying);
        *doneFlag = true;
    }(engine.manager.get(), thePreset(*engine.manager), &applied, &done);
    spinUntil([&] { return done; }, 500);
    std::printf("save_ms %.0f\nsave_stall %.1f\nsave_peak %.1f\nok %d\n", double(clock.elapsed()), beat.stop(),
                peakResidentMb(), applied ? 1 : 0);
    return applied ? 0 : 1;
}

// ---- The parent ----

QHash<QByteArray, double> runChild(const QString& mode, const QString& library, bool openOnly = false)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{mode, library};
    if (openOnly)
        arguments.append(QStringLiteral("--open-only"));
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QHash<QByteArray, double> figures;
    if (!child.waitForFinished(-1))
        return figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(parts[0], parts[1].toDouble());
    }
    return figures;
}

// A library holding the pictures and one time-based preset of them, each
// covering the three displays.
void writeLibrary(const QString& library, const QStringList& photos, int count)
{
    Engine engine(library);
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("%1 photographs").arg(count);
    preset.isDynamic = true;
    preset.previewScale = 0.1;
    const double cover = std::max(11520.0 / kPhoto.width(), 2160.0 / kPhoto.height());
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QFile::copy(photos[i % photos.size()], QDir(library).filePath(name));
        TimeVariant v;
        v.id = QUuid::createUuid();
        v.imageFilename = name;
        v.hour = (i * 24) / count;
        v.minute = (i * 24 * 60 / count) % 60;
        v.scale = cover;
        v.previewScale = 0.1;
        preset.timeVariants.append(v);
    }
    preset.imageFilename = preset.timeVariants.first().imageFilename;
    engine.manager->setPresets({preset});
    if (!engine.manager->writePresets())
        qFatal("cannot write the presets file");
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    // Styled and lettered as the application is.
    applyDarkTheme(app);
    const QStringList arguments = QCoreApplication::arguments();
    // Qt's pool for the window's fills, made at the window's priority as the
    // application makes it.
    settleSharedPool(QThread::idealThreadCount());
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--editor"))
        return editorChild(arguments[2], arguments.value(3) == QLatin1String("--open-only"));
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--engine"))
        return engineChild(arguments[2]);

    QTemporaryDir photos;
    std::printf("platform %s; writing 16 photographs of %dx%d...\n", qPrintable(QGuiApplication::platformName()),
                kPhoto.width(), kPhoto.height());
    std::fflush(stdout);
    QStringList files;
    for (int i = 0; i < 16; ++i) {
        const QString path = QDir(photos.path()).filePath(QStringLiteral("p%1.jpg").arg(i));
        if (!test::writeGeneratedJpeg(path, kPhoto))
            qFatal("cannot write %s", qPrintable(path));
        files.append(path);
    }
    // `--open-only`: the editor's open alone (no Save & Apply, no engine apply).
    const bool openOnly = arguments.contains(QStringLiteral("--open-only"));
    // `--counts 16` (or 48) measures one wallpaper only.
    const qsizetype countsAt = arguments.indexOf(QStringLiteral("--counts"));
    QList<int> counts{16, 48};
    if (countsAt >= 0)
        counts = {std::max(2, arguments.value(countsAt + 1).toInt())};
    bool met = true;
    QHash<int, double> openPeaks;
    for (const int count : counts) {
        QTemporaryDir editorLibrary, engineLibrary;
        writeLibrary(editorLibrary.path(), files, count);
        writeLibrary(engineLibrary.path(), files, count);
        const QHash<QByteArray, double> editor = runChild(QStringLiteral("--editor"), editorLibrary.path(), openOnly);
        const QHash<QByteArray, double> engine
            = openOnly ? QHash<QByteArray, double>() : runChild(QStringLiteral("--engine"), engineLibrary.path());
        std::printf("\n%d pictures of %dx%d on 3 x 3840x2160          editor    engine alone   target\n", count,
                    kPhoto.width(), kPhoto.height());
        std::printf("  open: time                        %8.0f ms\n", editor.value("open_ms"));
        std::printf("  open: longest GUI step            %8.1f ms                 < %.0f ms\n",
                    editor.value("open_stall"), kStallTargetMs);
        std::printf("  open: peak memory                 %8.0f MB                 < %.0f MB (16)\n",
                    editor.value("open_peak"), kOpenTargetMb);
        std::printf("  Save & Apply / apply: time        %8.0f ms %8.0f ms\n", editor.value("save_ms"),
                    engine.value("save_ms"));
        std::printf("  Save & Apply / apply: GUI step    %8.1f ms %8.1f ms      < %.0f ms\n",
                    editor.value("save_stall"), engine.value("save_stall"), kStallTargetMs);
        std::printf("  Save & Apply / apply: peak memory %8.0f MB %8.0f MB      <= engine + %.0f MB (16)\n",
                    editor.value("save_peak"), engine.value("save_peak"), kOverEngineTargetMb);
        if (openOnly) {
            openPeaks.insert(count, editor.value("open_peak"));
            continue;
        }
        const bool ok = editor.value("ok") == 1 && engine.value("ok") == 1;
        const bool figures = editor.value("open_stall") < kStallTargetMs
            && editor.value("save_stall") < kStallTargetMs
            // At 48 the open editor holds three times the previews: what is
            // asked there is the same memory per picture (printed below).
            && (count != 16 || editor.value("save_peak") <= engine.value("save_peak") + kOverEngineTargetMb)
            && (count != 16 || editor.value("open_peak") < kOpenTargetMb);
        std::printf("  %s\n", !ok ? "FAILED (see above)" : figures ? "targets met" : "targets MISSED");
        met = met && ok && figures;
        openPeaks.insert(count, editor.value("open_peak"));
        std::fflush(stdout);
    }
    // What each picture costs the open editor: the growth from 16 to 48 pictures.
    if (openPeaks.contains(16) && openPeaks.contains(48))
        std::printf("\nopen editor, memory per picture (16 -> 48 pictures): %.1f MB\n",
                (openPeaks.value(48) - openPeaks.value(16)) / 32);
    return met ? 0 : 1;
}
