// One thumbnail pass of the gallery over 40 presets of large JPEG images,
// next to vipsthumbnail making previews of the same size from the same files.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_ThumbnailPassBench
//   build/bench/bench_ThumbnailPassBench [--repeats N] [--compare-only]
//
// First the two side by side, each in a fresh process, runs alternating: ours
// is a thumbnail run on the preview threads, the peer one
// vipsthumbnail process for all files (vips' own threading). Then the Google
// Benchmark cases, in this process. The target: a pass takes at most 0.7
// times as long as vipsthumbnail.

#include "gallery/GalleryLoading.h"
#include "gallery/ThumbnailPassGate.h"
#include "gallery/ThumbnailRun.h"

#include "BenchCompare.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace lunessa;

namespace {

constexpr int kPresets = 40;
constexpr int kMaxPixelSize = 960; // 480 points at scale 2

// 40 different 5120 x 2880 JPEG files (about 15 megapixels each), made once
// from the starter wallpapers.
const QStringList& largeImages()
{
    static QTemporaryDir folder;
    static QStringList paths;
    if (!paths.isEmpty())
        return paths;
    const QStringList sources{QStringLiteral("tarnwick_baum-datenregen.jpg"),
                              QStringLiteral("tarnwick_horizont-netzwerk.jpg"),
                              QStringLiteral("tarnwick_wolkenmeer-sternennetz.jpg")};
    for (int i = 0; i < kPresets; ++i) {
        QImage source(QStringLiteral(LUNESSA_SOURCE_DIR "/resources/core/wallpapers/") + sources[i % 3]);
        QImage large(5120, 2880, QImage::Format_RGB32);
        QPainter painter(&large);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(large.rect(), source);
        painter.fillRect(QRect(i * 100, i * 50, 400, 300), QColor::fromHsv(i * 9, 200, 220)); // each file differs
        painter.end();
        const QString path = folder.filePath(QStringLiteral("image-%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        large.save(path, "JPEG", 90);
        paths.append(path);
    }
    return paths;
}

void BM_ThumbnailPass(benchmark::State& state)
{
    const QStringList& paths = largeImages();
    QList<ThumbnailJob> jobs;
    for (const QString& path : paths)
        jobs.append({QUuid::createUuid(), path, false});
    ThumbnailPassGate gate;
    QThreadPool pool;
    int rendered = 0;
    for (auto _ : state) {
        gate.tryEnter();
        ThumbnailRunSettings settings;
        settings.pool = &pool;
        ThumbnailRun run(QUuid::createUuid(), jobs, kMaxPixelSize, gate, settings);
        QEventLoop loop;
        QObject::connect(&run, &ThumbnailRun::finished, &loop,
                         [&](const QUuid&, int r, int, int, bool) {
                             rendered = r;
                             loop.quit();
                         });
        run.start();
        loop.exec();
        pool.waitForDone();
        QCoreApplication::processEvents(); // the gate's release
    }
    if (rendered != kPresets)
        state.SkipWithError("not every image was read");
    state.counters["images"] = rendered;
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (tool.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (Debian package libvips-tools)");
        return;
    }
    const QStringList& paths = largeImages();
    QTemporaryDir output;
    for (auto _ : state) {
        // One process for all files, with vips' own default threading.
        QStringList arguments{QStringLiteral("--size"), QStringLiteral("%1x%1").arg(kMaxPixelSize),
                              QStringLiteral("-o"), output.filePath(QStringLiteral("%s.v"))};
        arguments += paths;
        QProcess process;
        process.start(tool, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_ThumbnailPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The child: one pass over the files of the folder on the preview threads.
int passChild(const QString& folder)
{
    QList<ThumbnailJob> jobs;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        jobs.append({QUuid::createUuid(), dir.filePath(name), false});
    ThumbnailPassGate gate;
    gate.tryEnter();
    ThumbnailRun run(QUuid::createUuid(), jobs, kMaxPixelSize, gate);
    QEventLoop loop;
    int rendered = 0;
    QObject::connect(&run, &ThumbnailRun::finished, &loop, [&](const QUuid&, int r, int, int, bool) {
        rendered = r;
        loop.quit();
    });
    run.start();
    loop.exec();
    return rendered == jobs.size() ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QGuiApplication app(argc, argv);
        return passChild(QString::fromLocal8Bit(argv[3]));
    }
    int repeats = 7;
    bool compareOnly = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--compare-only") == 0)
            compareOnly = true;
        else
            rest.push_back(argv[i]);
    }
    argc = int(rest.size());
    argv = rest.data();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QStringList& paths = largeImages();
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (tool.isEmpty()) {
        std::printf("vipsthumbnail is not installed (Debian package libvips-tools)\n");
        return 1;
    }
    QTemporaryDir output;
    QStringList peer{tool, QStringLiteral("--size"), QStringLiteral("%1x%1").arg(kMaxPixelSize), QStringLiteral("-o"),
                     output.filePath(QStringLiteral("%s.v"))};
    peer += paths;
    const QString folder = QFileInfo(paths.first()).absolutePath();
    bench::compare(qPrintable(QStringLiteral("Thumbnail pass: %1 JPEG files of 5120x2880 to %2 px").arg(paths.size()).arg(kMaxPixelSize)),
                   "ours (thumbnail run)", bench::self(QStringLiteral("pass"), {folder}), "vipsthumbnail", peer, repeats);
    if (compareOnly)
        return 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
