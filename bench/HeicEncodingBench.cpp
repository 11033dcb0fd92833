// Cost of one HEIC image of a dynamic desktop picture: encode time, coded size
// and fidelity (PSNR against the source) per x265 preset and libheif quality.
//
//   build/bench/bench_HeicEncodingBench [--benchmark_filter=...]
//
// Two 3840 x 2160 slices: a crop of a starter wallpaper (smooth gradients,
// glows and fine lines) and a photograph-like slice with grain, which is the
// hard case for the encoder.
//
// Measured with libheif 1.15.1 / x265 3.5 (cpu_s is the CPU time of the
// process, steadier than wall time on a shared machine):
//
//   slice     preset      q   MB     PSNR dB  cpu_s
//   artwork   ultrafast  50   0.38   40.9
//   artwork   ultrafast  65   0.75   42.8
//   artwork   ultrafast  75   1.10   43.3     3.5
//   artwork   ultrafast  90   1.85   43.6
//   artwork   superfast  75   1.02   43.3     9.1
//   artwork   fast       75   1.03   43.2     9.6
//   artwork   medium     75   1.03   43.2     9.9
//   artwork   slow       75   0.97   43.2    16.5
//   photo     ultrafast  65   3.51   42.1
//   photo     ultrafast  75   4.62   43.4     8.6
//   photo     ultrafast  90   6.32   44.3
//   photo     superfast  75   4.60   43.7
//   photo     fast       75   4.61   43.7
//
// The presets from superfast to medium code a single still image almost alike;
// only ultrafast is markedly cheaper. The quality is fixed at 0.9 (libheif 90);
// at that quality (same machine, loaded, one run each):
//
//   artwork   ultrafast  90   1.85   43.60    4.45
//   artwork   superfast  90   1.79   43.63    7.79
//   artwork   medium     90   1.71   43.58    7.74
//
// Hence dynamicWallpaperEncoding() = quality 90, preset ultrafast.
//
// Run without a filter, the program first compares the time-based apply of
// 16 images on two 3840 x 2160 displays (ours, in a fresh process) with
// heif-enc coding the same slices at the same settings (see main()).
//
// BM_SixteenImageFile (16 artwork slices added one at a time): 17.5 MB file,
// peak RSS of the whole bench process 350 MB (the decoded 7680 x 2160 source
// and one slice included): memory stays at about one slice plus the encoder's
// state and the coded data.

#include "engine/DynamicRendering.h"
#include "engine/DynamicWallpaper.h"
#include "engine/SliceRenderer.h"
#include "engine/WallpaperManager.h"
#include "model/AtomicFileWrite.h"
#include "model/ImageFiles.h"
#include "platform/HeicWriter.h"

#include "BenchCompare.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include <sys/resource.h>

using namespace lunessa;

namespace {

const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow"};

QImage artworkSlice()
{
    static const QImage slice = [] {
        const QImage art =
            loadImage(QStringLiteral(LUNESSA_SOURCE_DIR "/resources/core/wallpapers/tarnwick_horizont-netzwerk.jpg"));
        return art.copy(QRect((art.width() - 3840) / 2, 0, 3840, 2160)).convertToFormat(QImage::Format_RGB32);
    }();
    return slice;
}

QImage photoSlice()
{
    static const QImage slice = [] {
        QImage image(3840, 2160, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 2160);
        sky.setColorAt(0, QColor(40, 90, 160));
        sky.setColorAt(1, QColor(230, 190, 140));
        p.fillRect(image.rect(), sky);
        std::mt19937 rnd(7);
        std::uniform_real_distribution<double> u(0, 1);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 4000; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsvF(u(rnd), 0.5 * u(rnd), 0.3 + 0.6 * u(rnd), 0.6));
            p.drawEllipse(QPointF(u(rnd) * 3840, 900 + u(rnd) * 1260), 4 + 60 * u(rnd), 4 + 30 * u(rnd));
        }
        p.end();
        std::normal_distribution<double> grain(0, 6);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(grain(rnd));
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                               std::clamp(qBlue(c) + n, 0, 255));
            }
        }
        return image;
    }();
    return slice;
}

// CPU seconds of the whole process (x265 codes on threads of its own), less
// distorted than wall time on a busy machine.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double psnr(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const double dr = qRed(la[x]) - qRed(lb[x]);
            const double dg = qGreen(la[x]) - qGreen(lb[x]);
            const double db = qBlue(la[x]) - qBlue(lb[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void encode(benchmark::State& state, const QImage& source)
{
    const HeicWriter::Options options{int(state.range(1)), kPresets[state.range(0)]};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.heic"));
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        HeicWriter writer(options);
        if (!writer.addImage(source) || !writer.writeToFile(path)) {
            state.SkipWithError(writer.errorString().toUtf8().constData());
            return;
        }
    }
    state.counters["cpu_s"] = (processCpuSeconds() - cpuBefore) / double(state.iterations());
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    const QImage decoded = loadImage(path).convertToFormat(QImage::Format_RGB32);
    state.counters["PSNR"] = psnr(source, decoded);
    state.SetLabel(QStringLiteral("%1 q%2").arg(QString::fromLatin1(options.preset)).arg(options.quality).toStdString());
}

void args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"preset", "quality"});
    for (int p = 0; p < int(std::size(kPresets)); ++p)
        for (int q : {50, 65, 75, 90})
            b->Args({p, q});
    b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

void BM_EncodeArtworkSlice(benchmark::State& state) { encode(state, artworkSlice()); }
void BM_EncodePhotoSlice(benchmark::State& state) { encode(state, photoSlice()); }
BENCHMARK(BM_EncodeArtworkSlice)->Apply(args);
BENCHMARK(BM_EncodePhotoSlice)->Apply(args);

// The whole file as the engine writes it: 16 slices added one at a time with
// the chosen settings (dynamicWallpaperEncoding()).
void BM_SixteenImageFile(benchmark::State& state)
{
    const QImage slice = artworkSlice();
    QTemporaryDir dir;
    std::vector<TimeBasedItem> items;
    items.reserve(16);
    for (int i = 0; i < 16; ++i)
        items.push_back({i / 16.0, i});
    for (auto _ : state) {
        auto file = DynamicWallpaperFile::timeBased(items, 16, dir.filePath(QStringLiteral("day.heic")));
        for (int i = 0; i < 16; ++i)
            file->addImage(slice);
        file->finish();
    }
    state.counters["MB"] = double(QFileInfo(dir.filePath(QStringLiteral("day.heic"))).size()) / 1e6;
}
BENCHMARK(BM_SixteenImageFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- The time-based apply against heif-enc ----
//
// 16 images of 7680 x 2160 (the starter wallpapers, in turn) on two displays
// of 3840 x 2160 side by side. Ours: the engine's render of both displays'
// files, sources read one at a time. heif-enc: the same 2 x 16 slices,
// rendered beforehand as PNG files, coded into two files one after the other
// at the same quality and preset.

constexpr int kImages = 16;
const QRectF kDynamicCanvas(0, 0, 7680, 2160);
const QList<QRectF> kDynamicFrames = {{0, 0, 3840, 2160}, {3840, 0, 3840, 2160}};

QString dynamicSource(const QString& folder, int k)
{
    return QDir(folder).filePath(QStringLiteral("source_%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
}

QString dynamicSlice(const QString& folder, int display, int k)
{
    return QDir(folder).filePath(QStringLiteral("slice_%1_%2.png").arg(display).arg(k, 2, 10, QLatin1Char('0')));
}

RenderSpec dynamicSpec(const QRectF& frame)
{
    RenderSpec spec;
    spec.screenFrame = frame;
    spec.totalCanvas = kDynamicCanvas;
    return spec;
}

bool prepareDynamic(const QString& folder)
{
    const QStringList art = {QStringLiteral("tarnwick_horizont-netzwerk.jpg"), QStringLiteral("tarnwick_baum-datenregen.jpg"),
                             QStringLiteral("tarnwick_wolkenmeer-sternennetz.jpg")};
    for (int k = 0; k < kImages; ++k) {
        const QString from = QStringLiteral(LUNESSA_SOURCE_DIR "/resources/core/wallpapers/") + art[k % art.size()];
        if (!QFile::copy(from, dynamicSource(folder, k)))
            return false;
        const QImage source = WallpaperManager::cgImageForRendering(loadImage(from));
        for (int d = 0; d < kDynamicFrames.size(); ++d)
            if (writeFileAtomically(dynamicSlice(folder, d, k), pngData(renderSlice(source, dynamicSpec(kDynamicFrames[d])))))
                return false;
    }
    return true;
}

int dynamicOurs(const QString& folder)
{
    QList<WallpaperManager::RenderTarget> targets;
    QList<QList<RenderSpec>> specs;
    for (int d = 0; d < kDynamicFrames.size(); ++d) {
        WallpaperManager::RenderTarget target;
        target.displayID = quint32(d + 1);
        target.frame = kDynamicFrames[d];
        target.outputPath = QDir(folder).filePath(QStringLiteral("ours_%1.heic").arg(d));
        targets.append(target);
        specs.append(QList<RenderSpec>(kImages, dynamicSpec(kDynamicFrames[d])));
    }
    std::vector<TimeBasedItem> items;
    items.reserve(kImages);
    for (int k = 0; k < kImages; ++k)
        items.push_back({double(k) / kImages, k});
    const auto source = [folder](qsizetype k) -> WallpaperManager::DynamicSource {
        return {WallpaperManager::cgImageForRendering(loadImage(dynamicSource(folder, int(k)))), {}};
    };
    const auto outcome = WallpaperManager::renderDynamicTargets(targets, specs, kImages, source, items);
    if (!outcome.sourceError.isEmpty())
        return 1;
    for (const auto& result : outcome.results)
        if (!result.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
    return 0;
}

QStringList heifEncCommand(const QString& folder)
{
    const HeicWriter::Options options = dynamicWallpaperEncoding();
    QString script;
    for (int d = 0; d < kDynamicFrames.size(); ++d) {
        script += QStringLiteral("heif-enc -q %1 -p preset=%2 -o %3")
                      .arg(options.quality)
                      .arg(QString::fromLatin1(options.preset), QDir(folder).filePath(QStringLiteral("peer_%1.heic").arg(d)));
        for (int k = 0; k < kImages; ++k)
            script += QLatin1Char(' ') + dynamicSlice(folder, d, k);
        script += QStringLiteral(" >/dev/null && ");
    }
    script += QStringLiteral("true");
    return {QStringLiteral("sh"), QStringLiteral("-c"), script};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return dynamicOurs(QString::fromLocal8Bit(argv[3]));
    }
    int repeats = 3;
    if (argc >= 3 && std::strcmp(argv[1], "--repeats") == 0) {
        repeats = std::max(1, std::atoi(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    QGuiApplication app(argc, argv);
    bench::printLoad();
    // With a filter only the chosen Google Benchmark cases run.
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    if (!filtered) {
        QTemporaryDir dir;
        const HeicWriter::Options options = dynamicWallpaperEncoding();
        if (!prepareDynamic(dir.path()))
            return 1;
        const QString title = QStringLiteral("Time-based apply: 16 images, 2 displays of 3840x2160, quality %1, preset %2")
                                  .arg(options.quality)
                                  .arg(QString::fromLatin1(options.preset));
        bench::compare(qPrintable(title), "ours (read, draw, encode)", bench::self(QStringLiteral("dynamic"), {dir.path()}),
                       "heif-enc (PNG slices)", heifEncCommand(dir.path()), repeats);
    }
    if (argc > 1 && std::strcmp(argv[1], "--compare-only") == 0)
        return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
