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
// only ultrafast is markedly cheaper. Above quality 75 the bytes grow fast for
// little gain: 4:2:0 chroma caps the PSNR near 43.6 dB on the artwork. Hence
// dynamicWallpaperEncoding() = quality 75, preset ultrafast.
//
// BM_SixteenImageFile (16 artwork slices added one at a time): 17.5 MB file,
// peak RSS of the whole bench process 350 MB (the decoded 7680 x 2160 source
// and one slice included): memory stays at about one slice plus the encoder's
// state and the coded data.

#include "engine/DynamicWallpaper.h"
#include "model/ImageFiles.h"
#include "platform/HeicWriter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
