// GNOME's spanned picture: three 3840 x 2160 slices (PNG files as the static
// apply writes them) composed into one 11520 x 2160 picture and written as
// PNG, by our GNOME backend (gsettings answered by a recorder) against libvips
// in one process doing the same: decode the three PNGs, join them side by
// side, write one PNG at zlib level 1 with adaptive filtering. Each side runs
// in a fresh process (see BenchCompare.h).
//
//   build/bench/bench_GnomeCompositionBench [--repeats N]

#include "engine/RenderSpec.h"
#include "engine/SliceRenderer.h"
#include "model/AtomicFileWrite.h"
#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "platform/system/CommandRunner.h"

#include "BenchCompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <random>

#ifdef LUNESSA_HAVE_VIPS
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")
#endif

using namespace lunessa;

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kDisplays = 3;

QList<ScreenInfo> screens()
{
    QList<ScreenInfo> list;
    for (int i = 0; i < kDisplays; ++i) {
        ScreenInfo s;
        s.displayID = quint32(i + 1);
        s.frame = QRectF(i * kWidth, 0, kWidth, kHeight);
        s.pixelSize = QSize(kWidth, kHeight);
        s.connectorName = QStringLiteral("DP-%1").arg(i + 1);
        list.append(s);
    }
    return list;
}

QString slicePath(const QString& folder, int i)
{
    return QDir(folder).filePath(QStringLiteral("slice_%1.png").arg(i + 1));
}

// Photograph-like slices: smooth gradients with grain, as the apply writes them.
bool writeSlices(const QString& folder)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grain(-5, 5);
    for (int i = 0; i < kDisplays; ++i) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const int g = grain(random);
                line[x] = qRgb(std::clamp((x + i * kWidth) * 255 / (kDisplays * kWidth) + g, 0, 255),
                               std::clamp(y * 255 / kHeight + g, 0, 255),
                               std::clamp(int(120 + 60 * std::sin((x + y) / 300.0)) + g, 0, 255));
            }
        }
        if (writeFileAtomically(slicePath(folder, i), pngData(image)))
            return false;
    }
    return true;
}

int oursChild(const QString& folder)
{
    auto runner = std::make_shared<RecordingCommandRunner>();
    GnomeDesktopPictureSetter setter(GnomeDesktopPictureSetter::gnomeSchema(), runner,
                                     QDir(folder).filePath(QStringLiteral("composed")), &screens);
    QList<DesktopPictureRequest> requests;
    const QList<ScreenInfo> list = screens();
    for (int i = 0; i < kDisplays; ++i) {
        DesktopPictureRequest r;
        r.screen = list[i];
        r.file = slicePath(folder, i);
        r.options.scaling = PictureScaling::Stretch;
        requests.append(r);
    }
    for (const DesktopPictureOutcome& outcome : setter.setDesktopImages(requests)) {
        if (!outcome.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
            return 1;
        }
    }
    return 0;
}

int vipsChild(const QString& folder)
{
#ifdef LUNESSA_HAVE_VIPS
    if (VIPS_INIT("bench"))
        return 1;
    VipsImage* parts[kDisplays] = {};
    for (int i = 0; i < kDisplays; ++i) {
        parts[i] = vips_image_new_from_file(slicePath(folder, i).toLocal8Bit().constData(), nullptr);
        if (!parts[i])
            return 1;
    }
    VipsImage* joined = nullptr;
    if (vips_arrayjoin(parts, &joined, kDisplays, "across", kDisplays, nullptr))
        return 1;
    const QByteArray out = QDir(folder).filePath(QStringLiteral("vips_span.png")).toLocal8Bit();
    if (vips_pngsave(joined, out.constData(), "compression", 1, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr))
        return 1;
    g_object_unref(joined);
    for (VipsImage* part : parts)
        g_object_unref(part);
    vips_shutdown();
    return 0;
#else
    std::fprintf(stderr, "built without libvips (libvips-dev)\n");
    return 1;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[3]);
        return std::strcmp(argv[2], "ours") == 0 ? oursChild(folder) : vipsChild(folder);
    }
    const int repeats = argc == 3 && std::strcmp(argv[1], "--repeats") == 0 ? std::max(1, std::atoi(argv[2])) : 5;
    QCoreApplication app(argc, argv);
    bench::printLoad();
    QTemporaryDir dir;
    if (!writeSlices(dir.path()))
        return 1;
    const bool ok = bench::compare("GNOME spanned picture: 3 x 3840x2160 PNG slices -> one 11520x2160 PNG", "ours",
                                   bench::self(QStringLiteral("ours"), {dir.path()}), "libvips (in process)",
                                   bench::self(QStringLiteral("vips"), {dir.path()}), repeats);
    return ok ? 0 : 1;
}
