// How the gallery's GUI thread copes with the size of the library: the model,
// the lazy grid and the real widgets of the gallery screen (offscreen), at
// 1,000 and 10,000 wallpapers, side by side with the ratio between the two.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_GalleryScaleBench
//   build/bench/bench_GalleryScaleBench            (both sizes, each in a fresh process)
//   build/bench/bench_GalleryScaleBench --size N   (one size)
//
// The previews are made by a stand-in reader on four threads of their own (a
// 480 x 300 picture with detail, from the bench's own pictures), so the GUI
// thread's share is what is measured. Figures:
// - fill: from showing the gallery until its run has ended; the longest GUI
//   step (one event handled), and the GUI thread's CPU over the whole fill;
// - change: one wallpaper added, renamed or deleted: the longest GUI step
//   until the run it starts has ended, and how many previews it read;
// - search / filter / scroll: one keystroke's search, one click on a filter,
//   a jump of the grid to its middle, one row further: the time each takes on
//   the GUI thread, with the repaint it causes;
// - memory: resident memory after the fill (VmRSS) and its high-water mark (VmHWM);
// - the menu-bar menu over as many wallpapers: made, its items made while
//   idle, first built, first shown, shown again after one rename.
// Targets: no step over 50 ms; the 10,000 run within about 12x the 1,000 run;
// one read for the one added, none for the one renamed or deleted.

#include "BenchRig.h"
#include "app/MenuBarMenu.h"
#include "engine/WallpaperManager.h"
#include "gallery/GalleryContent.h"
#include "gallery/GalleryEngine.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/system/UserDefaults.h"
#include "support/RecordingWorkspace.h"
#include "ui/Updates.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <time.h>

using namespace lunessa;

namespace {

constexpr double kStepTargetMs = 50;
constexpr double kRatioTarget = 12;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Times each event the GUI thread handles at the top level.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    double longestMs = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        // Named before the event: handling it may delete the receiver.
        const char* receiverClass = m_namesSteps ? receiver->metaObject()->className() : "";
        const int type = int(event->type());
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (ms > longestMs) {
            longestMs = ms;
            // Which step it was, to find it in a profile.
            if (m_namesSteps)
                std::fprintf(stderr, "longest step so far: %.1f ms, event %d to a %s\n", ms, type, receiverClass);
        }
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
    const bool m_namesSteps = qEnvironmentVariableIsSet("LUNESSA_BENCH_STALLS");
};

class BenchEngine : public GalleryEngine {
public:
    QList<SavedPreset> m_presets;
    QString m_library;

    QList<SavedPreset> presets() const override { return m_presets; }
    void setPresets(const QList<SavedPreset>& presets) override
    {
        m_presets = presets;
        Q_EMIT presetsChanged();
    }
    std::optional<QUuid> activePresetId() const override { return std::nullopt; }
    bool isApplying() const override { return false; }
    std::optional<QString> lastError() const override { return std::nullopt; }
    void setLastError(const std::optional<QString>&) override {}
    std::optional<QString> importNotice() const override { return std::nullopt; }
    void setImportNotice(const std::optional<QString>&) override {}
    bool needsLegacyImport() const override { return false; }
    bool hasDismissedLegacyImport() const override { return true; }
    void setHasDismissedLegacyImport(bool) override {}
    QString legacyLibraryPath() const override { return {}; }
    QString libraryDirectory() override { return m_library; }
    QCoro::Task<bool> applyPreset(SavedPreset) override { co_return false; }
    void setActivePreset(std::optional<QUuid>) override {}
    void deletePreset(const SavedPreset&) override {}
    void writePresets() override {}
    QCoro::Task<bool> exportPresets(QList<SavedPreset>, QString) override { co_return false; }
    QCoro::Task<std::optional<QString>> importWallpapers(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<int>> importLegacyLibrary(QString) override { co_return std::nullopt; }
    void suppressLegacyImportBanner() override {}
};

// Half of them static, a quarter dynamic, a quarter light and dark, so that a
// filter changes what the grid shows.
SavedPreset makePreset(int index)
{
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Wallpaper %1").arg(index);
    preset.imageFilename = QStringLiteral("w%1.jpg").arg(index);
    preset.isDynamic = index % 4 == 1;
    preset.isAppearanceBased = index % 4 == 3;
    return preset;
}

// Pictures with the detail of photographs, cut from the bundled ones.
QList<QImage> samplePictures()
{
    QList<QImage> pictures;
    for (const char* name : {"HeroBeach", "HeroDay1", "HeroDay2", "HeroDay3", "HeroBeachNight", "HeroDay4"}) {
        QImage image(QStringLiteral(LUNESSA_SOURCE_DIR "/resources/photos/%1.jpg").arg(QLatin1String(name)));
        if (image.isNull())
            qFatal("cannot read the bench's pictures");
        pictures.append(image.scaled(480, 300, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32));
    }
    return pictures;
}

// Runs the event loop until the condition holds, sleeping in between (a
// loop that polls would count its own spinning as the GUI thread's work).
template <typename Condition>
void runUntil(Condition condition)
{
    if (condition())
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

// The figures of one size, by name, in the order they were taken.
using Figures = QList<std::pair<QByteArray, double>>;

// The menu-bar menu over an engine of `size` wallpapers: made, its items made
// while idle, brought up to date (as when it is first about to be shown),
// shown, shown again after one rename (brought up to date as it is about to
// be shown).
void runMenu(TimedApplication& app, int size, Figures& figures)
{
    QTemporaryDir library;
    auto screens = std::make_shared<FixedScreens>();
    screens->setScreens(threeDisplays());
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    AppSettings appSettings(defaults);
    WallpaperManager::Services services;
    services.screens = screens;
    services.desktop = std::make_shared<RecordingDesktopPictureSetter>();
    services.workspace = std::make_shared<RecordingWorkspace>();
    services.settings = &appSettings;
    services.defaults = defaults;
    WallpaperManager manager(std::move(services), PresetStore(library.path()));
    QList<SavedPreset> presets;
    for (int i = 0; i < size; ++i) {
        SavedPreset preset = makePreset(i);
        preset.name = QStringLiteral("Wallpaper number %1 of the library").arg(i);
        presets.append(preset);
    }
    manager.setPresets(presets);
    Updates updates(std::make_unique<UpdaterController>(
        std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));

    const auto timed = [&figures](const char* name, const auto& action) {
        QElapsedTimer timer;
        timer.start();
        action();
        figures.append({QByteArray(name), timer.nsecsElapsed() / 1e6});
    };
    std::unique_ptr<MenuBarMenu> menu;
    timed("menu-bar menu: made ms", [&] { menu = std::make_unique<MenuBarMenu>(manager, updates, MenuBarMenu::Commands{}); });
    const auto show = [&] {
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        menu->hide();
    };
    // Its items are made a batch at a time while the event loop is idle.
    app.longestMs = 0;
    runUntil([&] { return menu->presetActions().size() == size; });
    figures.append({QByteArray("menu-bar menu: longest step making its items ms"), app.longestMs});
    timed("menu-bar menu: first build ms", [&] { menu->rebuild(); });
    timed("menu-bar menu: first shown ms", show);
    presets[size / 2].name = QStringLiteral("Renamed");
    manager.setPresets(presets);
    timed("menu-bar menu: shown after a rename ms", show);
}

int runSize(TimedApplication& app, int size)
{
    QTemporaryDir library;
    BenchEngine engine;
    engine.m_library = library.path();
    for (int i = 0; i < size; ++i) {
        engine.m_presets.append(makePreset(i));
        QFile file(library.filePath(engine.m_presets.back().imageFilename));
        if (!file.open(QIODevice::WriteOnly) || file.write("picture") != 7)
            qFatal("cannot write the library");
    }

    const QList<QImage> pictures = samplePictures();
    std::atomic<int> reads{0};
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    AppNavigation navigation;
    ThumbnailPassGate gate;
    GalleryModel::Settings settings;
    settings.screenScale = 1.0;
    settings.run.pool = &pool;
    settings.run.reader = [&pictures, &reads](const QString& path, int, bool) -> std::optional<QImage> {
        ++reads;
        const int index = int(qHash(path) % quint32(pictures.size()));
        QImage image = pictures[index].copy();
        QPainter painter(&image);
        painter.fillRect(QRect(int(qHash(path) % 400), 20, 60, 40), QColor::fromRgb(qHash(path) | 0xff000000u));
        return image;
    };

    Figures figures;
    const auto note = [&figures](const char* name, double value) { figures.append({QByteArray(name), value}); };

    GalleryView view(engine, navigation, gate, settings);
    view.resize(1180, 760);
    const auto settled = [&] { return view.model().loadPhase() != GalleryPhase::loading && gate.outstanding() == 0; };

    // The fill.
    app.longestMs = 0;
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    view.show();
    runUntil(settled);
    note("fill: wall time s", wall.elapsed() / 1000.0);
    note("fill: GUI thread CPU s", threadCpuSeconds() - cpuBefore);
    note("fill: longest GUI step ms", app.longestMs);
    note("memory after the fill (VmRSS) MiB", statusMb("VmRSS:"));

    // One wallpaper changed in the engine's list: the longest GUI step until
    // the run it starts (if any) has ended, and the previews it read. The
    // change itself is a step of the GUI thread too.
    const auto change = [&](const char* name, const QList<SavedPreset>& presets) {
        reads = 0;
        app.longestMs = 0;
        QElapsedTimer timer;
        timer.start();
        engine.setPresets(presets);
        const double callMs = timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        runUntil(settled);
        note(QByteArray(name).append(": longest GUI step ms").constData(), std::max(app.longestMs, callMs));
        note(QByteArray(name).append(": previews read").constData(), reads);
    };
    QList<SavedPreset> presets = engine.m_presets;
    presets.append(makePreset(size));
    QFile(library.filePath(presets.back().imageFilename)).open(QIODevice::WriteOnly);
    change("one added", presets);
    presets[1].name = QStringLiteral("Renamed"); // a card in view
    change("one renamed", presets);
    presets.removeAt(size / 3);
    change("one deleted", presets);

    // Each answer of the GUI thread, with the repaint it causes.
    const auto timed = [&](const char* name, const auto& action) {
        app.longestMs = 0;
        QElapsedTimer timer;
        timer.start();
        action();
        const double callMs = timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        if (qEnvironmentVariableIsSet("LUNESSA_BENCH_STALLS"))
            std::fprintf(stderr, "%s: the call %.1f ms, then the events %.1f ms\n", name, callMs,
                         timer.nsecsElapsed() / 1e6 - callMs);
        note(name, std::max({callMs, app.longestMs, timer.nsecsElapsed() / 1e6}));
    };
    GalleryModel& model = view.model();
    QScrollBar* bar = view.content()->gridScroller()->verticalScrollBar();
    timed("search keystroke ms", [&] { model.setSearchQuery(QStringLiteral("Wallpaper 12")); });
    timed("search cleared ms", [&] { model.setSearchQuery(QString()); });
    timed("filter click ms", [&] { model.setFilterIndex(2); });
    timed("filter back to all ms", [&] { model.setFilterIndex(0); });
    timed("scroll to the middle ms", [&] { bar->setValue(bar->maximum() / 2); });
    timed("scroll by one row ms", [&] { bar->setValue(bar->value() + 200); });
    note("cards that exist", double(view.content()->cards().size()));
    note("memory high-water mark (VmHWM) MiB", statusMb("VmHWM:"));

    runMenu(app, size, figures);
    for (const auto& [name, value] : figures)
        std::printf("RESULT %s=%.3f\n", name.constData(), value);
    std::fflush(stdout);
    pool.waitForDone();
    return 0;
}

std::optional<Figures> runChild(const QString& program, int size)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--size"), QString::number(size)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const qsizetype at = line.lastIndexOf('=');
        figures.append({line.mid(7, at - 7), line.mid(at + 1).toDouble()});
    }
    if (figures.isEmpty())
        return std::nullopt;
    return figures;
}

double figure(const Figures& figures, const char* name)
{
    for (const auto& [key, value] : figures)
        if (key == name)
            return value;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--size")); at >= 0)
        return runSize(app, arguments.value(at + 1).toInt());

    const auto small = runChild(QCoreApplication::applicationFilePath(), 1000);
    const auto large = runChild(QCoreApplication::applicationFilePath(), 10000);
    if (!small || !large) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("%-42s %10s %10s %9s\n", "", "1,000", "10,000", "ratio");
    for (const auto& [name, a] : *small) {
        const double b = figure(*large, name.constData());
        std::printf("%-42s %10.2f %10.2f %8.1fx\n", name.constData(), a, b, a > 0 ? b / a : 0.0);
    }
    double longest = 0;
    for (const Figures* figures : {&*small, &*large})
        for (const auto& [name, value] : *figures)
            if (name.endsWith(" ms"))
                longest = std::max(longest, value);
    std::printf("\nlongest step %.1f ms (target at most %.0f); GUI CPU ratio %.1fx (target about %.0fx); "
                "one added read %.0f preview(s) (target 1), one deleted or renamed %.0f (target 0)\n",
                longest, kStepTargetMs,
                figure(*large, "fill: GUI thread CPU s") / std::max(1e-9, figure(*small, "fill: GUI thread CPU s")),
                kRatioTarget, figure(*large, "one added: previews read"),
                figure(*large, "one deleted: previews read") + figure(*large, "one renamed: previews read"));
    return 0;
}
