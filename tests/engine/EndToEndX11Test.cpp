// The whole static road on a real X server: three RandR monitors of different
// sizes with bezels, the engine applies a preset, the root-window backend sets
// the desktop, and every monitor is read back from the server.

#include "EngineFixture.h"

#include "engine/SliceRenderer.h"
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"
#include "platform/session/PlatformScreenSource.h"
#include "support/XvfbServer.h"

#include <QCoro/QCoroTask>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// Straight diagonal lines in three colours on white: any seam, shift or
// resampling fault breaks them.
QImage diagonalLines(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb c = qRgb(255, 255, 255);
            if ((x + y) % 37 < 3)
                c = qRgb(200, 0, 0);
            else if (((x - y) % 53 + 53) % 53 < 2)
                c = qRgb(0, 0, 180);
            else if ((x + 2 * y) % 71 < 2)
                c = qRgb(0, 140, 0);
            line[x] = c;
        }
    }
    return image;
}

// The root window's pixels in `rect`.
QImage readRoot(const QString& displayName, const QRect& rect)
{
    Display* display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display)
        return {};
    XImage* x = XGetImage(display, DefaultRootWindow(display), rect.x(), rect.y(), unsigned(rect.width()),
                          unsigned(rect.height()), AllPlanes, ZPixmap);
    QImage image;
    if (x) {
        image = QImage(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            for (int c = 0; c < rect.width(); ++c) {
                const unsigned long p = XGetPixel(x, c, y);
                image.setPixel(c, y, qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)));
            }
        XDestroyImage(x);
    }
    XCloseDisplay(display);
    return image;
}

class EndToEndX11 : public EngineFixture {};

TEST_F(EndToEndX11, ThreeMonitorsShowOneContinuousPictureShiftedByTheBezels)
{
    XvfbServer server;
    QString why;
    if (!server.start(QSize(960, 300), &why))
        GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
    // Root pixels, y down. The middle monitor is taller and reaches higher up.
    const QList<XvfbServer::Monitor> monitors = {{QStringLiteral("LEFT"), QRect(0, 60, 320, 240), QSize(85, 64)},
                                                 {QStringLiteral("MID"), QRect(320, 0, 400, 300), QSize(106, 79)},
                                                 {QStringLiteral("RIGHT"), QRect(720, 120, 240, 180), QSize(64, 48)}};
    ASSERT_TRUE(server.setMonitors(monitors, &why)) << why.toStdString();

    auto randr = std::make_shared<PlatformScreenSource>(PlatformScreenSource::Backend::RandR, server.display());
    ASSERT_TRUE(randr->usesRandr());
    const QList<ScreenInfo> found = randr->screens();
    ASSERT_EQ(found.size(), 3);
    const QList<double> horizontal = {10, 6, 8};
    for (int i = 0; i < 3; ++i)
        settings->setBezel(horizontal[i], 3, found[i].displayID);

    WallpaperManager::Services s = services();
    s.screens = randr;
    s.desktop = std::make_shared<RootPixmapDesktopPictureSetter>(server.display());
    WallpaperManager engine(s, PresetStore(library()));
    ASSERT_EQ(engine.connectedScreens().size(), 3);
    // LEFT + MID bezels push MID 16 points right; RIGHT moves by all four sides it passes.
    EXPECT_EQ(engine.connectedScreens()[1].frame, QRectF(336, 0, 400, 300));
    EXPECT_EQ(engine.connectedScreens()[2].frame, QRectF(750, 0, 240, 180));
    ASSERT_EQ(engine.totalCanvas(), std::optional<QRectF>(QRectF(0, 0, 990, 300)));

    const QImage source = diagonalLines(1100, 420);
    QDir().mkpath(library());
    ASSERT_TRUE(source.save(libraryFile(QStringLiteral("lines.png"))));
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Lines");
    preset.imageFilename = QStringLiteral("lines.png");
    preset.scale = 1;
    preset.previewScale = 0.5;
    preset.offsetX = 8;   // 16 canvas points right
    preset.offsetY = -6;  // 12 canvas points up
    ASSERT_TRUE(QCoro::waitFor(engine.applyPreset(preset))) << engine.lastError().value_or(QString()).toStdString();

    // At scale 1 every screen pixel shows exactly one source pixel. The image's
    // left edge lies at canvas x (990 - 1100) / 2 + 16 = -39 and its top edge at
    // canvas y (y up) (300 + 420) / 2 + 12 = 372.
    for (int m = 0; m < 3; ++m) {
        const QRect root = monitors[m].rect;
        const QRectF frame = engine.connectedScreens()[m].frame;
        const QImage shown = readRoot(server.display(), root);
        ASSERT_EQ(shown.size(), root.size());
        int wrong = 0;
        for (int y = 0; y < root.height(); ++y) {
            for (int x = 0; x < root.width(); ++x) {
                const double canvasX = frame.x() + x + 0.5;
                const double canvasY = frame.y() + frame.height() - (y + 0.5);
                const int u = int(std::floor(canvasX + 39));
                const int v = int(std::floor(372 - canvasY));
                ASSERT_TRUE(u >= 0 && u < source.width() && v >= 0 && v < source.height());
                if (shown.pixel(x, y) != source.pixel(u, v))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << monitors[m].name.toStdString();
    }

    // Reduced and mirrored: each monitor equals its part of one render of the whole canvas.
    preset.scale = 0.83;
    preset.isFlipped = true;
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QCoro::waitFor(engine.applyPreset(preset)));
    RenderSpec whole;
    whole.screenFrame = whole.totalCanvas = QRectF(0, 0, 990, 300);
    whole.offset = QSizeF(8, -6);
    whole.imageScale = 0.83;
    whole.previewScale = 0.5;
    whole.isFlipped = true;
    const QImage canvas = renderSlice(source, whole);
    for (int m = 0; m < 3; ++m) {
        const QRect root = monitors[m].rect;
        const QRectF frame = engine.connectedScreens()[m].frame;
        const QImage shown = readRoot(server.display(), root);
        const QImage expected = canvas.copy(int(frame.x()), int(300 - frame.y() - frame.height()), root.width(), root.height());
        int worst = 0;
        for (int y = 0; y < root.height(); ++y)
            for (int x = 0; x < root.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 1) << monitors[m].name.toStdString();
    }
}

} // namespace
