// The static apply pipeline for one large photograph spread over three
// displays: first ours against libvips in one process doing the same decode,
// resize, crops and PNG writes at the same PNG settings (zlib level 1, all
// filters), each in a fresh process (see BenchCompare.h); then ours stage by
// stage.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_StaticPipelineBench
//   build/bench/bench_StaticPipelineBench [--repeats N] [--benchmark_filter=...]
//
// Source: a 12000 x 4000 JPEG. Displays side by side: two 3840 x 2160 and one
// 2560 x 1440 (lower edges aligned); the image is scaled to the canvas width.

#include "engine/RenderSpec.h"
#include "engine/SliceRenderer.h"
#include "engine/WallpaperManager.h"
#include "model/ImageFiles.h"
#include "platform/images/PngWriter.h"
#include "platform/system/WorkerPool.h"

#include "BenchCompare.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#ifdef LUNESSA_HAVE_VIPS
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")
#endif

#include <chrono>
#include <random>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace lunessa;

namespace {

constexpr int kSourceWidth = 12000;
constexpr int kSourceHeight = 4000;
const QRectF kCanvas(0, 0, 10240, 2160);
const QList<QRectF> kFrames = {{0, 0, 3840, 2160}, {3840, 0, 3840, 2160}, {7680, 0, 2560, 1440}};
constexpr double kScale = 10240.0 / kSourceWidth;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString sourcePath()
{
    static const QString path = [] {
        // A photograph-like source: smooth gradients with fine grain and lines.
        QImage image(kSourceWidth, kSourceHeight, QImage::Format_RGB32);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> grain(-6, 6);
        for (int y = 0; y < kSourceHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kSourceWidth; ++x) {
                const int g = grain(random);
                const bool stripe = (x + y) % 97 < 2;
                line[x] = stripe ? qRgb(250, 250, 250)
                                 : qRgb(std::clamp(x * 255 / kSourceWidth + g, 0, 255),
                                        std::clamp(y * 255 / kSourceHeight + g, 0, 255), std::clamp(120 + g, 0, 255));
            }
        }
        QString file = QDir(workDir().path()).filePath(QStringLiteral("source.jpg"));
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image))
            qFatal("cannot write the source image");
        return file;
    }();
    return path;
}

QList<RenderSpec> specs()
{
    QList<RenderSpec> list;
    for (const QRectF& frame : kFrames) {
        RenderSpec s;
        s.screenFrame = frame;
        s.totalCanvas = kCanvas;
        s.imageScale = kScale;
        s.previewScale = 1;
        list.append(s);
    }
    return list;
}

QList<WallpaperManager::RenderTarget> targets(const QString& folder = workDir().path())
{
    QList<WallpaperManager::RenderTarget> list;
    quint32 id = 1;
    for (const QRectF& frame : kFrames) {
        WallpaperManager::RenderTarget t;
        t.displayID = id;
        t.frame = frame;
        t.outputPath = QDir(folder).filePath(QStringLiteral("lunessa_wall_%1_1.png").arg(id++));
        list.append(t);
    }
    return list;
}

const QImage& decodedSource()
{
    static const QImage image = WallpaperManager::cgImageForRendering(loadImage(sourcePath()));
    return image;
}

// The whole pipeline as the engine runs it: decode, convert, then per display
// render, encode and write atomically.
void runPipeline(const QString& source, const QString& folder)
{
    const QImage bitmap = WallpaperManager::cgImageForRendering(loadImage(source));
    const auto results = WallpaperManager::renderTargets(targets(folder), specs(), bitmap);
    for (const auto& r : results)
        if (!r.ok())
            qFatal("render failed: %s", qPrintable(r.error));
}

void BM_Decode(benchmark::State& state)
{
    sourcePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(WallpaperManager::cgImageForRendering(loadImage(sourcePath())));
}

void BM_Render(benchmark::State& state)
{
    const QImage& source = decodedSource();
    const QList<RenderSpec> list = specs();
    for (auto _ : state)
        for (const RenderSpec& s : list)
            benchmark::DoNotOptimize(renderSlice(source, s));
}

void BM_Encode(benchmark::State& state)
{
    QList<QImage> slices;
    for (const RenderSpec& s : specs())
        slices.append(renderSlice(decodedSource(), s));
    for (auto _ : state)
        for (const QImage& slice : slices)
            benchmark::DoNotOptimize(pngData(slice));
}

// One 3840 x 2160 slice at zlib level 1: Qt's writer (libpng, one stream)
// against our banded writer on 1, 2, 4 and 8 threads. Same pixels; the
// bands cost a few bytes each.
void BM_EncodeOneSlice(benchmark::State& state)
{
    const QImage slice = renderSlice(decodedSource(), specs().front());
    const int threads = int(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        if (threads == 0) {
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(80);  // zlib level 1
            writer.write(slice);
        } else {
            out = PngWriter::encode(slice, PngWriter::kDefaultLevel, threads);
        }
        bytes = out.size();
    }
    state.counters["MB"] = bytes / 1e6;
    state.SetLabel(threads == 0 ? "Qt/libpng" : "banded");
}

// PNG writing at the QImageWriter qualities (100 = fastest, 0 = smallest);
// the size of the three files is reported.
void BM_EncodeQuality(benchmark::State& state)
{
    QList<QImage> slices;
    for (const RenderSpec& s : specs())
        slices.append(renderSlice(decodedSource(), s));
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const QImage& slice : slices) {
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(int(state.range(0)));
            writer.write(slice);
            bytes += out.size();
        }
    }
    state.counters["MB"] = bytes / 1e6;
}

void BM_Write(benchmark::State& state)
{
    QList<QByteArray> pngs;
    for (const RenderSpec& s : specs())
        pngs.append(pngData(renderSlice(decodedSource(), s)));
    const auto list = targets();
    for (auto _ : state) {
        for (int i = 0; i < list.size(); ++i) {
            QSaveFile file(list[i].outputPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(pngs[i]) != pngs[i].size() || !file.commit())
                state.SkipWithError("write failed");
        }
    }
}

void BM_Total(benchmark::State& state)
{
    sourcePath();
    for (auto _ : state)
        runPipeline(sourcePath(), workDir().path());
}

// The whole pipeline as the engine runs it, in a process of its own: on a
// worker, so every thread of it runs at the workers' niceness, as the peer
// does.
int oursChild(const QString& source, const QString& folder)
{
    QtConcurrent::run(workerPool(), [&] { runPipeline(source, folder); }).waitForFinished();
    return 0;
}

// libvips: decode, resize to the canvas (linear kernel, like our tent filter
// when reducing), each display's crop saved as PNG at zlib level 1 with
// adaptive filtering.
int vipsChild(const QString& source, const QString& folder)
{
#ifdef LUNESSA_HAVE_VIPS
    if (VIPS_INIT("bench"))
        return 1;
    VipsImage* in = vips_image_new_from_file(source.toLocal8Bit().constData(), nullptr);
    VipsImage* resized = nullptr;
    if (!in || vips_resize(in, &resized, kScale, "kernel", VIPS_KERNEL_LINEAR, nullptr))
        return 1;
    const int resizedHeight = resized->Ysize;
    const int top = (resizedHeight - int(kCanvas.height())) / 2;
    int id = 1;
    for (const QRectF& frame : kFrames) {
        const int rowFromTop = top + int(kCanvas.height() - frame.y() - frame.height());
        VipsImage* crop = nullptr;
        if (vips_crop(resized, &crop, int(frame.x()), rowFromTop, int(frame.width()), int(frame.height()), nullptr))
            return 1;
        const QByteArray out = QDir(folder).filePath(QStringLiteral("vips_%1.png").arg(id++)).toLocal8Bit();
        if (vips_pngsave(crop, out.constData(), "compression", 1, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr))
            return 1;
        g_object_unref(crop);
    }
    g_object_unref(resized);
    g_object_unref(in);
    vips_shutdown();
    return 0;
#else
    std::fprintf(stderr, "built without libvips (libvips-dev)\n");
    return 1;
#endif
}

} // namespace

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeOneSlice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->ArgName("threads")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_EncodeQuality)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(100)->Arg(90)->Arg(80)->Arg(60)->Arg(-1);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Total)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        const QString source = QString::fromLocal8Bit(argv[3]);
        const QString folder = QString::fromLocal8Bit(argv[4]);
        return std::strcmp(argv[2], "ours") == 0 ? oursChild(source, folder) : vipsChild(source, folder);
    }
    int repeats = 5;
    if (argc >= 3 && std::strcmp(argv[1], "--repeats") == 0) {
        repeats = std::max(1, std::atoi(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    QGuiApplication app(argc, argv);
    bench::printLoad();
    const QString folder = workDir().path();
    const QString title =
        QStringLiteral("Static apply: 12000 x 4000 JPEG onto 3 displays (2 x 3840x2160, 2560x1440), PNG zlib 1, nice %1")
            .arg(bench::kWorkerNice);
    bench::compare(qPrintable(title), "ours (on the workers)", bench::self(QStringLiteral("ours"), {sourcePath(), folder}),
                   "libvips (in process)",
                   bench::atWorkerNice(bench::self(QStringLiteral("vips"), {sourcePath(), folder})), repeats);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
