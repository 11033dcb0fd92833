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
// 16 images on three 3840 x 2160 displays (ours, in a fresh process) with
// heif-enc coding the same slices at the same settings, one heif-enc per
// display at once (see main()):
//
//   build/bench/bench_HeicEncodingBench --compare-only [--repeats N]
//       [--displays N] [--images N] [--content photo|artwork|both] [--whole-job]
//
// Both sides code the same pixels (the peer's slices are drawn from the
// JPEG as read back, as ours are), so the coded files match in size to
// 0.01 %. On 8 cores, nothing else running (load 6-12 from the runs
// themselves; median of 3, alternating):
//
//   16 images  displays  ours ms  heif-enc ms  ratio  cpu ratio  peak MB ours / heif-enc
//   photo-like     2      16195      15691     1.03     1.11       839 / 1251
//   artwork        2       9301       9152     1.02     1.21       782 / 623
//   photo-like     3      25358      22028     1.15     1.13       781 / 1846
//   artwork        3      11227      10149     1.11     1.19       688 / 940
//
// Ours codes with the same encoder and settings, so its x265 work equals the
// peer's (about 80 % of the peer's CPU time), and it also reads the sources,
// draws the slices and writes the plain pictures. heif-enc keeps 5.8 to 7.1
// of the 8 cores busy, so with every core busy and no more CPU time than the
// peer, ours would take 0.73-0.89 of the peer's wall time.
//
// With --whole-job the peer does all of that job as well: per display, vips
// cuts each source's slice into a PNG at zlib level 1, then heif-enc codes
// them (photo-like sources only, which are exactly the canvas); runs just
// before the ones above:
//
//   photo-like     2      16042      25490     0.63     0.95       815 / 1265
//   photo-like     3      22615      34239     0.66     0.80       789 / 1882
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
#include "platform/images/HeicWriter.h"
#include "platform/system/WorkerPool.h"

#include "BenchCompare.h"

#include <QCoreApplication>
#include <QDir>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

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

// A photograph-like picture (a gradient sky, soft shapes, film grain); `variant` changes the light
// and the shapes.
QImage photoLike(QSize size, int variant)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv((210 + 25 * variant) % 360, 160, 170));
    sky.setColorAt(1, QColor::fromHsv((30 + 20 * variant) % 360, 90, 230));
    p.fillRect(image.rect(), sky);
    std::mt19937 rnd(7 + variant);
    std::uniform_real_distribution<double> u(0, 1);
    p.setRenderHint(QPainter::Antialiasing);
    const int shapes = size.width() * size.height() / 2000;
    for (int i = 0; i < shapes; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsvF(u(rnd), 0.5 * u(rnd), 0.3 + 0.6 * u(rnd), 0.6));
        p.drawEllipse(QPointF(u(rnd) * size.width(), size.height() * (0.4 + 0.6 * u(rnd))), 4 + 60 * u(rnd),
                      4 + 30 * u(rnd));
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
}

QImage photoSlice()
{
    static const QImage slice = photoLike(QSize(3840, 2160), 0);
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
// N images on D displays of 3840 x 2160 side by side (default 16 images, 3
// displays), of two kinds: the starter wallpapers in turn (smooth artwork)
// and photograph-like pictures (a gradient sky, thousands of soft shapes and
// film grain: the hard case for the encoder). Ours: the engine's render of
// every display's file in a fresh process, the sources read as it goes.
// heif-enc: the same slices, rendered beforehand as PNG files, one heif-enc
// per display, all at once, at the same quality and preset. Peak memory of
// heif-enc is the sum of the peaks of its processes, which run side by side.

constexpr double kDisplayWidth = 3840;
constexpr double kDisplayHeight = 2160;

QRectF dynamicCanvas(int displays)
{
    return {0, 0, kDisplayWidth * displays, kDisplayHeight};
}

QRectF dynamicFrame(int display)
{
    return {kDisplayWidth * display, 0, kDisplayWidth, kDisplayHeight};
}

QString dynamicSource(const QString& folder, int k)
{
    return QDir(folder).filePath(QStringLiteral("source_%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
}

QString dynamicSlice(const QString& folder, int display, int k)
{
    return QDir(folder).filePath(QStringLiteral("slice_%1_%2.png").arg(display).arg(k, 2, 10, QLatin1Char('0')));
}

RenderSpec dynamicSpec(int displays, int display)
{
    RenderSpec spec;
    spec.screenFrame = dynamicFrame(display);
    spec.totalCanvas = dynamicCanvas(displays);
    return spec;
}

// Writes the sources and every display's slices; four photograph-like
// pictures (or the three wallpapers) serve all the images in turn.
bool prepareDynamic(const QString& folder, bool photo, int displays, int images)
{
    const QStringList art = {QStringLiteral("tarnwick_horizont-netzwerk.jpg"), QStringLiteral("tarnwick_baum-datenregen.jpg"),
                             QStringLiteral("tarnwick_wolkenmeer-sternennetz.jpg")};
    const int kinds = photo ? 4 : int(art.size());
    const QSize canvas = dynamicCanvas(displays).size().toSize();
    for (int kind = 0; kind < kinds && kind < images; ++kind) {
        QImage source;
        if (photo) {
            if (!photoLike(canvas, kind).save(dynamicSource(folder, kind), "JPEG", 92))
                return false;
            // The peer codes what ours reads back from the JPEG, not the
            // picture before it: the JPEG's blocks cost the encoder ~10 % more.
            source = loadImage(dynamicSource(folder, kind));
        } else {
            const QString from = QStringLiteral(LUNESSA_SOURCE_DIR "/resources/core/wallpapers/") + art[kind];
            if (!QFile::copy(from, dynamicSource(folder, kind)))
                return false;
            source = loadImage(from);
        }
        source = WallpaperManager::cgImageForRendering(source);
        for (int d = 0; d < displays; ++d)
            if (writeFileAtomically(dynamicSlice(folder, d, kind), pngData(renderSlice(source, dynamicSpec(displays, d)))))
                return false;
    }
    for (int k = kinds; k < images; ++k) {
        if (!QFile::copy(dynamicSource(folder, k % kinds), dynamicSource(folder, k)))
            return false;
        for (int d = 0; d < displays; ++d)
            if (!QFile::link(dynamicSlice(folder, d, k % kinds), dynamicSlice(folder, d, k)))
                return false;
    }
    return true;
}

int dynamicOurs(const QString& folder, int displays, int images)
{
    QList<WallpaperManager::RenderTarget> targets;
    QList<QList<RenderSpec>> specs;
    for (int d = 0; d < displays; ++d) {
        WallpaperManager::RenderTarget target;
        target.displayID = quint32(d + 1);
        target.frame = dynamicFrame(d);
        target.outputPath = QDir(folder).filePath(QStringLiteral("ours_%1.heic").arg(d));
        targets.append(target);
        specs.append(QList<RenderSpec>(images, dynamicSpec(displays, d)));
    }
    std::vector<TimeBasedItem> items;
    items.reserve(std::size_t(images));
    for (int k = 0; k < images; ++k)
        items.push_back({double(k) / images, k});
    const auto source = [folder](qsizetype k) -> WallpaperManager::DynamicSource {
        return {WallpaperManager::cgImageForRendering(loadImage(dynamicSource(folder, int(k)))), {}};
    };
    // On a worker, as the application renders: every thread of the render
    // runs at the workers' niceness, as the peer does.
    const auto outcome = QtConcurrent::run(workerPool(), [&] {
                             return WallpaperManager::renderDynamicTargets(targets, specs, images, source, items);
                         }).result();
    if (!outcome.sourceError.isEmpty())
        return 1;
    for (const auto& result : outcome.results)
        if (!result.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
    return 0;
}

// One heif-enc per display, all at once, at the workers' niceness; each one's
// peak memory goes to a file. With `wholeJob`, each display's heif-enc comes
// after vips has cut that display's slice of every source into a PNG at zlib
// level 1: the whole of ours' job (read, cut, plain pictures, HEIC) done by
// the tools, one chain per display.
QStringList heifEncCommand(const QString& folder, int displays, int images, bool wholeJob, QStringList* peakFiles)
{
    const HeicWriter::Options options = dynamicWallpaperEncoding();
    const QString timed = QStringLiteral("nice -n %1 /usr/bin/time -a -f %M -o ").arg(bench::kWorkerNice);
    QString script;
    QStringList waits;
    for (int d = 0; d < displays; ++d) {
        const QString peak = QDir(folder).filePath(QStringLiteral("peer_%1.peak").arg(d));
        peakFiles->append(peak);
        script += QStringLiteral("(rm -f %1\n").arg(peak);
        QStringList slices;
        for (int k = 0; k < images; ++k) {
            if (!wholeJob) {
                slices.append(dynamicSlice(folder, d, k));
                continue;
            }
            const QString slice =
                QDir(folder).filePath(QStringLiteral("whole_%1_%2.png").arg(d).arg(k, 2, 10, QLatin1Char('0')));
            const QRect frame = dynamicFrame(d).toRect();
            script += timed + peak
                + QStringLiteral(" vips crop %1 %2[compression=1] %3 %4 %5 %6 || exit 1\n")
                      .arg(dynamicSource(folder, k), slice)
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(frame.width())
                      .arg(frame.height());
            slices.append(slice);
        }
        script += timed + peak
            + QStringLiteral(" heif-enc -q %1 -p preset=%2 -o %3 %4 >/dev/null) & p%5=$!\n")
                  .arg(options.quality)
                  .arg(QString::fromLatin1(options.preset), QDir(folder).filePath(QStringLiteral("peer_%1.heic").arg(d)),
                       slices.join(QLatin1Char(' ')))
                  .arg(d);
        waits.append(QStringLiteral("wait $p%1").arg(d));
    }
    script += waits.join(QStringLiteral(" && ")) + QLatin1Char('\n');
    return {QStringLiteral("sh"), QStringLiteral("-c"), script};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return dynamicOurs(QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    // For profiling one side: --prepare DIR photo|artwork DISPLAYS IMAGES writes
    // the sources and slices; then `--child dynamic DIR DISPLAYS IMAGES` is ours.
    if (argc == 6 && std::strcmp(argv[1], "--prepare") == 0) {
        QGuiApplication app(argc, argv);
        return prepareDynamic(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "photo") == 0, std::atoi(argv[4]),
                              std::atoi(argv[5]))
            ? 0
            : 1;
    }
    // --repeats N, --displays N, --images N, --content photo|artwork|both;
    // --compare-only skips the Google Benchmark cases; --whole-job makes the
    // peer cut the slices from the sources as well (vips, then heif-enc).
    int repeats = 3;
    int displays = 3;
    int images = 16;
    QString content = QStringLiteral("both");
    bool compareOnly = false;
    bool wholeJob = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (i + 1 < argc && a == "--repeats")
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && a == "--displays")
            displays = std::clamp(std::atoi(argv[++i]), 1, 6);
        else if (i + 1 < argc && a == "--images")
            images = std::clamp(std::atoi(argv[++i]), 2, 96);
        else if (i + 1 < argc && a == "--content")
            content = QString::fromLatin1(argv[++i]);
        else if (a == "--compare-only")
            compareOnly = true;
        else if (a == "--whole-job")
            wholeJob = true;
        else
            rest.push_back(argv[i]);
    }
    argc = int(rest.size());
    argv = rest.data();
    QGuiApplication app(argc, argv);
    // With a filter only the chosen Google Benchmark cases run.
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    if (!filtered) {
        const HeicWriter::Options options = dynamicWallpaperEncoding();
        for (const bool photo : {true, false}) {
            if (content != QLatin1String("both") && (content == QLatin1String("photo")) != photo)
                continue;
            // The artwork is drawn at its own size, centred, which a plain cut
            // does not do: the whole-job peer takes the photo-like sources only,
            // which are exactly the canvas.
            if (wholeJob && !photo)
                continue;
            QTemporaryDir dir;
            if (!prepareDynamic(dir.path(), photo, displays, images))
                return 1;
            const QString title =
                QStringLiteral("Time-based apply: %1 %2 images, %3 displays of 3840x2160, quality %4, preset %5, nice %6")
                    .arg(images)
                    .arg(photo ? QStringLiteral("photo-like") : QStringLiteral("artwork"))
                    .arg(displays)
                    .arg(options.quality)
                    .arg(QString::fromLatin1(options.preset))
                    .arg(bench::kWorkerNice);
            QStringList peakFiles;
            const QStringList peer = heifEncCommand(dir.path(), displays, images, wholeJob, &peakFiles);
            bench::compare(qPrintable(title), "ours (read, draw, encode)",
                           bench::self(QStringLiteral("dynamic"),
                                       {dir.path(), QString::number(displays), QString::number(images)}),
                           wholeJob ? "vips crop + heif-enc, per display" : "heif-enc, one per display", peer, repeats,
                           false, peakFiles);
            // Both sides code the same pixels at the same settings, so their
            // files are alike in size (ours adds the metadata).
            qint64 oursBytes = 0;
            qint64 peerBytes = 0;
            for (int d = 0; d < displays; ++d) {
                oursBytes += QFileInfo(QDir(dir.path()).filePath(QStringLiteral("ours_%1.heic").arg(d))).size();
                peerBytes += QFileInfo(QDir(dir.path()).filePath(QStringLiteral("peer_%1.heic").arg(d))).size();
            }
            std::printf("  coded bytes, all displays: ours %lld, heif-enc %lld\n", static_cast<long long>(oursBytes),
                        static_cast<long long>(peerBytes));
        }
    }
    if (compareOnly)
        return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
