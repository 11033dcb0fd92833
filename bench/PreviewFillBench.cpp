// What a gallery's fill of previews costs the rest of the program: an apply
// started during a fill of 1,000 previews against the same apply alone, and
// the menu-bar menu built for 10,000 wallpapers.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_PreviewFillBench
//   build/bench/bench_PreviewFillBench [--repeats N] [--fill-on-workers]
//
// Apply: a static wallpaper of a 6000 x 4000 JPEG over three displays
// (10240 x 2160 canvas), the desktop recorded; timed from its start to its
// end, alone and then started once 50 previews of the fill have arrived (the
// fill's jobs are 3000 x 2000 JPEG files, read to 960 pixels as the gallery
// does). The target: at most 1.5 times the apply alone. --fill-on-workers
// reads the previews on the engine's worker pool instead of their own
// threads, for comparison.
//
// Menu: the menu-bar menu at 10,000 wallpapers: made, the longest batch of
// its items made while idle, its first build, its update after one rename,
// and its update when nothing changed. Target: 50 ms each.
//
// Memory: the peak resident memory (VmHWM) of a fresh process that reads the
// 960-pixel previews of four 8000 x 6000 (48-megapixel) pictures of one kind
// (HEIC made by heif-enc, WebP and TIFF by Qt's writers) the way a fill does:
// on the preview threads, side by side; less the same process reading
// nothing. --memory-only runs just this part.

#include "BenchRig.h"
#include "app/MenuBarMenu.h"
#include "engine/WallpaperManager.h"
#include "gallery/GalleryLoading.h"
#include "gallery/ThumbnailPassGate.h"
#include "gallery/ThumbnailRun.h"
#include "model/AppSettings.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerPool.h"
#include "support/RecordingWorkspace.h"
#include "ui/Updates.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace lunessa;

namespace {

constexpr int kFillPreviews = 1000;
constexpr int kMenuWallpapers = 10000;
constexpr double kApplyRatioTarget = 1.5;
constexpr double kMenuTargetMs = 50;

struct Engine {
    std::shared_ptr<FixedScreens> screens = std::make_shared<FixedScreens>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(defaults);
    std::unique_ptr<WallpaperManager> manager;

    explicit Engine(const QString& folder)
    {
        screens->setScreens(threeDisplays());
        WallpaperManager::Services s;
        s.screens = screens;
        s.desktop = std::make_shared<RecordingDesktopPictureSetter>();
        s.workspace = std::make_shared<RecordingWorkspace>();
        s.settings = settings.get();
        s.defaults = defaults;
        manager = std::make_unique<WallpaperManager>(std::move(s), PresetStore(folder));
        manager->refreshScreens();
    }
};

// A photograph-like picture: gradients and shapes, so that JPEG works as hard
// as it does on a photograph.
QImage picture(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 180, 220));
    gradient.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 13 + i * 29) % 360, 160, 200, 160));
        painter.setPen(Qt::NoPen);
        const int r = size.width() / 20 + (i * 7919 % (size.width() / 8));
        painter.drawEllipse(QPoint(i * 104729 % size.width(), i * 1299709 % size.height()), r, r);
    }
    painter.end();
    return image;
}

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// One apply of the preset, in milliseconds; negative when it failed.
double timedApply(WallpaperManager& manager, const SavedPreset& preset)
{
    QElapsedTimer timer;
    timer.start();
    const bool applied = QCoro::waitFor(manager.applyPreset(preset));
    return applied ? elapsedMs(timer) : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void applyDuringFill(int repeats, bool fillOnWorkers)
{
    QTemporaryDir library;
    QTemporaryDir previews;
    const QString applied = QStringLiteral("photo.jpg");
    picture({6000, 4000}, 1).save(QDir(library.path()).filePath(applied), "JPEG", 90);
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        files.append(previews.filePath(QStringLiteral("preview-%1.jpg").arg(i)));
        picture({3000, 2000}, i + 2).save(files.last(), "JPEG", 90);
    }
    Engine engine(library.path());
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = applied;
    preset.imageFilename = applied;
    preset.scale = std::max(10240.0 / 6000, 2160.0 / 4000);
    preset.previewScale = 1;

    timedApply(*engine.manager, preset); // the first one loads what every later one uses
    std::vector<double> alone;
    std::vector<double> during;
    int fillEndedFirst = 0;
    for (int round = 0; round < repeats; ++round) {
        alone.push_back(timedApply(*engine.manager, preset));

        QList<ThumbnailJob> jobs;
        for (int i = 0; i < kFillPreviews; ++i)
            jobs.append({QUuid::createUuid(), files[i % files.size()], false});
        ThumbnailPassGate gate;
        gate.tryEnter();
        ThumbnailRunSettings settings;
        if (fillOnWorkers)
            settings.pool = workerPool();
        ThumbnailRun run(QUuid::createUuid(), jobs, 960, gate, settings);
        int delivered = 0;
        bool finished = false;
        QObject::connect(&run, &ThumbnailRun::eventDelivered, [&] { ++delivered; });
        QObject::connect(&run, &ThumbnailRun::finished, [&] { finished = true; });
        run.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (delivered >= 50 || finished)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        during.push_back(timedApply(*engine.manager, preset));
        if (finished)
            ++fillEndedFirst;
        run.cancel();
        (fillOnWorkers ? workerPool() : previewPool())->waitForDone();
        QCoreApplication::processEvents();
    }
    const double a = median(alone);
    const double d = median(during);
    std::printf("Apply of a 6000x4000 JPEG over a 10240x2160 canvas, median of %d (previews on %s):\n", repeats,
                fillOnWorkers ? "the worker pool" : "their own threads");
    std::printf("  alone                         %8.0f ms\n", a);
    std::printf("  during a fill of %d previews %8.0f ms\n", kFillPreviews, d);
    std::printf("  ratio                         %8.2f   (target <= %.1f)  %s\n", d / a, kApplyRatioTarget,
                d / a <= kApplyRatioTarget ? "ok" : "MISSED");
    if (fillEndedFirst > 0)
        std::printf("  (the fill had ended before the apply started in %d rounds)\n", fillEndedFirst);
}

void menuBuild()
{
    QTemporaryDir library;
    Engine engine(library.path());
    QList<SavedPreset> presets;
    for (int i = 0; i < kMenuWallpapers; ++i) {
        SavedPreset p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Wallpaper number %1 of the library").arg(i);
        p.imageFilename = QStringLiteral("image-%1.jpg").arg(i);
        presets.append(p);
    }
    engine.manager->setPresets(presets);
    Updates updates(std::make_unique<UpdaterController>(
        std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));
    QElapsedTimer timer;
    timer.start();
    MenuBarMenu menu(*engine.manager, updates, {});
    const double made = elapsedMs(timer);
    // Its items are made a batch at a time while the event loop is idle; the
    // first build after that only brings them up to date.
    double longestBatch = 0;
    QElapsedTimer waited;
    waited.start();
    while (menu.presetActions().size() < kMenuWallpapers && waited.elapsed() < 60000) {
        timer.restart();
        QCoreApplication::processEvents();
        longestBatch = std::max(longestBatch, elapsedMs(timer));
    }
    timer.restart();
    menu.rebuild();
    const double first = elapsedMs(timer);

    presets[kMenuWallpapers / 2].name = QStringLiteral("Renamed");
    engine.manager->setPresets(presets);
    engine.manager->setActivePreset(presets[7].id);
    QCoreApplication::processEvents();
    timer.restart();
    menu.rebuild();
    const double renamed = elapsedMs(timer);
    timer.restart();
    menu.rebuild();
    const double unchanged = elapsedMs(timer);
    const double longest = std::max({made, longestBatch, first, renamed, unchanged});
    std::printf("Menu-bar menu at %d wallpapers:\n", kMenuWallpapers);
    std::printf("  made                          %8.1f ms\n", made);
    std::printf("  longest batch of its items    %8.1f ms\n", longestBatch);
    std::printf("  first build                   %8.1f ms\n", first);
    std::printf("  after one rename              %8.1f ms\n", renamed);
    std::printf("  nothing changed               %8.1f ms\n", unchanged);
    std::printf("  longest                       %8.1f ms   (target < %.0f)  %s\n", longest, kMenuTargetMs,
                longest < kMenuTargetMs ? "ok" : "MISSED");
}

// The child: reads the previews of the files given, as a fill does.
int readChild(const QStringList& files)
{
    QList<ThumbnailJob> jobs;
    for (const QString& file : files)
        jobs.append({QUuid::createUuid(), file, false});
    ThumbnailPassGate gate;
    gate.tryEnter();
    ThumbnailRun run(QUuid::createUuid(), jobs, 960, gate);
    int rendered = 0;
    QEventLoop loop;
    QObject::connect(&run, &ThumbnailRun::finished, &loop, [&](const QUuid&, int r, int, int, bool) {
        rendered = r;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    run.start();
    if (!jobs.isEmpty())
        loop.exec();
    std::printf("rendered %d\nms %.0f\npeak_mb %.1f\n", rendered, elapsedMs(timer), peakResidentMb());
    return 0;
}

struct ChildRead {
    int rendered = 0;
    double ms = 0;
    double peakMb = 0;
};

ChildRead runReadChild(const QStringList& files)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--read")} + files);
    child.waitForFinished(600000);
    ChildRead read;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("rendered "))
            read.rendered = line.mid(9).toInt();
        else if (line.startsWith("ms "))
            read.ms = line.mid(3).toDouble();
        else if (line.startsWith("peak_mb "))
            read.peakMb = line.mid(8).toDouble();
    }
    return read;
}

void previewMemory()
{
    QTemporaryDir folder;
    const ChildRead nothing = runReadChild({});
    std::printf("Preview reads of four 8000x6000 pictures, side by side (peak above an idle process of %.0f MB):\n",
                nothing.peakMb);
    for (const char* kind : {"heic", "webp", "tiff"}) {
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            const QImage image = picture({8000, 6000}, i + 20);
            const QString path = folder.filePath(QStringLiteral("large-%1.%2").arg(i).arg(QLatin1String(kind)));
            if (QByteArray(kind) == "heic") {
                const QString png = folder.filePath(QStringLiteral("large-%1.png").arg(i));
                image.save(png, "PNG", 100);
                QProcess::execute(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("80"),
                                                               QStringLiteral("-o"), path, png});
                QFile::remove(png);
            } else {
                image.save(path, kind, 90);
            }
            files.append(path);
        }
        const ChildRead read = runReadChild(files);
        std::printf("  %s  %d of 4 read in %6.0f ms, peak %7.0f MB\n", kind, read.rendered, read.ms,
                    read.peakMb - nothing.peakMb);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], "--read") == 0) {
        QGuiApplication app(argc, argv);
        QStringList files;
        for (int i = 2; i < argc; ++i)
            files.append(QString::fromLocal8Bit(argv[i]));
        return readChild(files);
    }
    int repeats = 3;
    bool fillOnWorkers = false;
    bool memoryOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--fill-on-workers") == 0)
            fillOnWorkers = true;
        else if (std::strcmp(argv[i], "--memory-only") == 0)
            memoryOnly = true;
    }
    QApplication app(argc, argv);
    UserDefaults::setStandard(UserDefaults::inMemory());
    previewMemory();
    if (memoryOnly)
        return 0;
    menuBuild();
    applyDuringFill(repeats, fillOnWorkers);
    stopWorkers(std::chrono::seconds(60));
    return 0;
}
