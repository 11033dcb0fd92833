// The static apply pipeline for one large photograph spread over three
// displays, stage by stage, against libvips doing the same resize, crops and
// PNG writes (the `vips` command-line tool, run in the same process run).
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_StaticPipelineBench
//   build/bench/bench_StaticPipelineBench
//
// Source: a 12000 x 4000 JPEG. Displays side by side: two 3840 x 2160 and one
// 2560 x 1440 (lower edges aligned); the image is scaled to the canvas width.
// Peak memory (peak_MB) is the maximum resident size of a child process that
// runs the whole pipeline once (ours forked, vips as its own processes).

#include "engine/RenderSpec.h"
#include "engine/SliceRenderer.h"
#include "engine/WallpaperManager.h"
#include "model/ImageFiles.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
        const QString file = QDir(workDir().path()).filePath(QStringLiteral("source.jpg"));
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

QList<WallpaperManager::RenderTarget> targets()
{
    QList<WallpaperManager::RenderTarget> list;
    quint32 id = 1;
    for (const QRectF& frame : kFrames) {
        WallpaperManager::RenderTarget t;
        t.displayID = id;
        t.frame = frame;
        t.outputPath = QDir(workDir().path()).filePath(QStringLiteral("lunessa_wall_%1_1.png").arg(id++));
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
void runPipeline()
{
    const QImage bitmap = WallpaperManager::cgImageForRendering(loadImage(sourcePath()));
    const auto results = WallpaperManager::renderTargets(targets(), specs(), bitmap);
    for (const auto& r : results)
        if (!r.ok())
            qFatal("render failed: %s", qPrintable(r.error));
}

// Runs a program and returns its peak resident size in MB (-1 on failure).
double spawnMeasured(const QStringList& arguments)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

double forkedPipelinePeakMB()
{
    const pid_t pid = fork();
    if (pid == 0) {
        runPipeline();
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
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
        runPipeline();
    state.counters["peak_MB"] = forkedPipelinePeakMB();
}

void BM_Vips(benchmark::State& state)
{
    const QString source = sourcePath();
    const QDir dir(workDir().path());
    const QString resized = dir.filePath(QStringLiteral("resized.v"));
    // The same geometry: the image scaled to the canvas width and centred
    // vertically; each display's crop starts at its place on the canvas.
    const int resizedHeight = int(std::lround(kSourceHeight * kScale));
    const int top = (resizedHeight - int(kCanvas.height())) / 2;
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, spawnMeasured({QStringLiteral("vips"), QStringLiteral("resize"), source, resized,
                                             QString::number(kScale, 'g', 17)}));
        int id = 1;
        for (const QRectF& frame : kFrames) {
            const int rowFromTop = top + int(kCanvas.height() - frame.y() - frame.height());
            peak = std::max(peak, spawnMeasured({QStringLiteral("vips"), QStringLiteral("crop"), resized,
                                                 dir.filePath(QStringLiteral("vips_%1.png").arg(id++)),
                                                 QString::number(int(frame.x())), QString::number(rowFromTop),
                                                 QString::number(int(frame.width())),
                                                 QString::number(int(frame.height()))}));
        }
    }
    if (peak < 0)
        state.SkipWithError("vips failed (is libvips-tools installed?)");
    state.counters["peak_MB"] = peak;
}

} // namespace

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeQuality)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(100)->Arg(90)->Arg(80)->Arg(60)->Arg(-1);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Total)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Vips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
