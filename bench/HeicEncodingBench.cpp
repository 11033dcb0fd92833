// Cost of one HEIC image of a dynamic desktop picture: encode time, coded size
// and fidelity (PSNR against the source) per x265 preset and libheif quality.
//
//   build/bench/bench_HeicEncodingBench [--benchmark_filter=...]
//
// Two 3840 x 2160 slices: a crop of a starter wallpaper (smooth gradients,
// glows and fine lines) and a photograph-like slice with grain, which is the
// hard case for the encoder.

#include "engine/DynamicWallpaper.h"
#include "model/ImageFiles.h"
#include "platform/HeicWriter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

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
    for (auto _ : state) {
        HeicWriter writer(options);
        if (!writer.addImage(source) || !writer.writeToFile(path)) {
            state.SkipWithError(writer.errorString().toUtf8().constData());
            return;
        }
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    const QImage decoded = loadImage(path).convertToFormat(QImage::Format_RGB32);
    state.counters["PSNR"] = psnr(source, decoded);
    state.SetLabel(options.preset.toStdString() + " q" + std::to_string(options.quality));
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
