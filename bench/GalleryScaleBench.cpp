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
// - change: one wallpaper added (a new run): the longest GUI step until it
//   ended, and how many previews it read;
// - search / filter / scroll: one keystroke's search, one click on a filter,
//   a jump of the grid to its middle: the time each takes on the GUI thread;
// - memory: resident memory after the fill (VmRSS) and its high-water mark (VmHWM).
// Targets: no step over 50 ms; the 10,000 run within about 12x the 1,000 run;
// at most one read for the change.

#include "gallery/GalleryContent.h"
#include "gallery/GalleryEngine.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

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

double statusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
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
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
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

SavedPreset makePreset(int index)
{
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Wallpaper %1").arg(index);
    preset.imageFilename = QStringLiteral("w%1.jpg").arg(index);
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

template <typename Condition>
void runUntil(Condition condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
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
    const double fillSeconds = wall.elapsed() / 1000.0;
    const double fillCpu = threadCpuSeconds() - cpuBefore;
    const double fillStep = app.longestMs;
    const double rss = statusMb("VmRSS:");

    // One wallpaper added: a new run that reads only its preview.
    reads = 0;
    app.longestMs = 0;
    QList<SavedPreset> more = engine.m_presets;
    more.append(makePreset(size));
    QFile(library.filePath(more.back().imageFilename)).open(QIODevice::WriteOnly);
    QElapsedTimer changeTimer;
    changeTimer.start();
    // The change itself is a step of the GUI thread too (it starts the new run).
    engine.setPresets(more);
    const double changeCallMs = changeTimer.nsecsElapsed() / 1e6;
    runUntil(settled);
    const double changeMs = changeTimer.nsecsElapsed() / 1e6;
    const double changeStep = std::max(app.longestMs, changeCallMs);
    const int changeReads = reads;

    const auto timed = [](const auto& action) {
        QElapsedTimer timer;
        timer.start();
        action();
        QCoreApplication::processEvents();
        return timer.nsecsElapsed() / 1e6;
    };
    GalleryModel& model = view.model();
    const double searchMs = timed([&] { model.setSearchQuery(QStringLiteral("Wallpaper 12")); });
    const double clearMs = timed([&] { model.setSearchQuery(QString()); });
    const double filterMs = timed([&] { model.setFilterIndex(1); });
    QScrollBar* bar = view.content()->gridScroller()->verticalScrollBar();
    const double scrollMs = timed([&] { bar->setValue(bar->maximum() / 2); });
    const int cards = int(view.content()->cards().size());

    std::printf("RESULT %d %.3f %.3f %.2f %.2f %.2f %d %.2f %.2f %.2f %.2f %.2f %d %.1f %.1f\n", size, fillSeconds,
                fillCpu, fillStep, changeStep, changeMs, changeReads, searchMs, clearMs, filterMs, scrollMs, 0.0,
                cards, rss, statusMb("VmHWM:"));
    std::fflush(stdout);
    pool.waitForDone();
    return 0;
}

struct Result {
    int size = 0;
    double fillSeconds = 0, fillCpu = 0, fillStep = 0, changeStep = 0, changeMs = 0;
    int changeReads = 0;
    double searchMs = 0, clearMs = 0, filterMs = 0, scrollMs = 0, unused = 0;
    int cards = 0;
    double rss = 0, hwm = 0;
};

std::optional<Result> runChild(const QString& program, int size)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--size"), QString::number(size)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        Result r;
        if (std::sscanf(line.constData(), "RESULT %d %lf %lf %lf %lf %lf %d %lf %lf %lf %lf %lf %d %lf %lf", &r.size,
                        &r.fillSeconds, &r.fillCpu, &r.fillStep, &r.changeStep, &r.changeMs, &r.changeReads,
                        &r.searchMs, &r.clearMs, &r.filterMs, &r.scrollMs, &r.unused, &r.cards, &r.rss,
                        &r.hwm) == 15)
            return r;
    }
    return std::nullopt;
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
    const auto row = [](const char* name, double a, double b, const char* unit) {
        std::printf("%-38s %10.2f %10.2f %8.1fx  %s\n", name, a, b, a > 0 ? b / a : 0.0, unit);
    };
    std::printf("%-38s %10s %10s %9s\n", "", "1,000", "10,000", "ratio");
    row("fill: wall time", small->fillSeconds, large->fillSeconds, "s");
    row("fill: GUI thread CPU", small->fillCpu, large->fillCpu, "s");
    row("fill: longest GUI step", small->fillStep, large->fillStep, "ms");
    row("one added: longest GUI step", small->changeStep, large->changeStep, "ms");
    row("one added: until its run ended", small->changeMs, large->changeMs, "ms");
    row("one added: previews read", small->changeReads, large->changeReads, "");
    row("search keystroke", small->searchMs, large->searchMs, "ms");
    row("search cleared", small->clearMs, large->clearMs, "ms");
    row("filter click", small->filterMs, large->filterMs, "ms");
    row("scroll to the middle", small->scrollMs, large->scrollMs, "ms");
    row("cards that exist", small->cards, large->cards, "");
    row("memory after the fill (VmRSS)", small->rss, large->rss, "MiB");
    row("memory high-water mark (VmHWM)", small->hwm, large->hwm, "MiB");
    const double steps = std::max({small->fillStep, large->fillStep, small->changeStep, large->changeStep,
                                   large->searchMs, large->filterMs, large->scrollMs});
    std::printf("\nlongest step %.1f ms (target at most %.0f); GUI CPU ratio %.1fx (target about %.0fx); "
                "one added read %d preview(s) (target 1)\n",
                steps, kStepTargetMs, large->fillCpu / std::max(1e-9, small->fillCpu), kRatioTarget,
                large->changeReads);
    return 0;
}
