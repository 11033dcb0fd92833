// Applying a wallpaper from its gallery card on a real X server: two RandR
// monitors, the root-window desktop, the gallery's Apply button clicked, and
// each monitor read back from the server.

#include "engine/EngineFixture.h"

#include "gallery/GalleryCardView.h"
#include "gallery/GalleryContent.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"
#include "platform/session/PlatformScreenSource.h"
#include "support/XvfbServer.h"
#include "ui/CoolDarkButton.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// Reads one root-window pixel over a connection of its own, so the colour comes from the server
// and not from anything the setter keeps. Failure returns 0, whose alpha is 0 too, while a real
// pixel from qRgb has alpha 255; a 0 also fails the brightness checks below.
QRgb rootPixel(const QString& displayName, QPoint at)
{
    Display* display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display)
        return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
    QRgb pixel = 0;
    if (image) {
        const unsigned long p = XGetPixel(image, 0, 0);
        // Takes eight bits per channel with red on top: 0xdc0000 gives red 220, green 0 and blue
        // 0.
        pixel = qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixel;
}

class GalleryApplyX11 : public EngineFixture {};

} // namespace

TEST_F(GalleryApplyX11, ApplyFromACardSpreadsThePictureOverBothMonitors)
{
    XvfbServer server;
    QString why;
    if (!server.start(QSize(800, 300), &why))
        GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
    // Two 400-pixel monitors side by side fill the 800 x 300 screen exactly, with the seam at x =
    // 400, where the picture changes colour.
    ASSERT_TRUE(server.setMonitors({{QStringLiteral("LEFT"), QRect(0, 0, 400, 300), QSize(106, 79)},
                                    {QStringLiteral("RIGHT"), QRect(400, 0, 400, 300), QSize(106, 79)}},
                                   &why))
        << why.toStdString();
    auto randr = std::make_shared<PlatformScreenSource>(PlatformScreenSource::Backend::RandR, server.display());
    ASSERT_EQ(randr->screens().size(), 2);

    // Red on the left half of the canvas, blue on the right.
    QImage picture(800, 300, QImage::Format_RGB32);
    picture.fill(qRgb(220, 0, 0));
    for (int y = 0; y < 300; ++y)
        for (int x = 400; x < 800; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 220));
    // The folder must exist first, because QImage::save does not create directories.
    QDir().mkpath(library());
    ASSERT_TRUE(picture.save(libraryFile(QStringLiteral("halves.png"))));
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Halves");
    preset.imageFilename = QStringLiteral("halves.png");
    // Saved before the engine is built on a store over the same folder, so the preset is there for
    // it to find.
    PresetStore(library()).save({preset});

    // Only the screens and the desktop are swapped for real ones; the other services stay the
    // fixture's.
    WallpaperManager::Services s = services();
    s.screens = randr;
    s.desktop = std::make_shared<RootPixmapDesktopPictureSetter>(server.display());
    WallpaperManager engine(s, PresetStore(library()));

    AppNavigation navigation;
    ThumbnailPassGate gate;
    // Declared before the view, so it is destroyed after it.
    QThreadPool pool;
    GalleryModel::Settings modelSettings;
    modelSettings.run.pool = &pool;
    modelSettings.screenScale = 1;
    GalleryView view(engine, navigation, gate, modelSettings);
    view.resize(1000, 700);
    view.show();

    // One timer covers both waits: loading may take 10 s, and applying must end by 20 s from the
    // same start. A loop that runs out of time just stops, and the assertions after it report the
    // failure.
    QElapsedTimer timer;
    timer.start();
    while (view.model().loadPhase() == GalleryPhase::loading && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    GalleryCardView* card = view.content()->cardFor(preset.id);
    ASSERT_TRUE(card);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return); // the card's default action: Apply
    // Checked before any more events run: the key press must already have marked the preset, or
    // the next loop would end before the apply began.
    EXPECT_EQ(view.model().applyingPresetId(), preset.id);
    while (view.model().applyingPresetId() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(view.model().applyingPresetId());
    EXPECT_EQ(engine.activePresetId(), preset.id) << engine.lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(view.content()->cardFor(preset.id)->state().isActive);

    // The centres of the two monitors, each 200 pixels away from the seam.
    const QRgb left = rootPixel(server.display(), {200, 150});
    const QRgb right = rootPixel(server.display(), {600, 150});
    // The bounds leave room around the painted 220 and 0. Had each monitor shown the whole
    // picture, both centres would have the same colour and one pair of checks would fail.
    EXPECT_GT(qRed(left), 150);
    EXPECT_LT(qBlue(left), 60);
    EXPECT_GT(qBlue(right), 150);
    EXPECT_LT(qRed(right), 60);
    pool.waitForDone();
}
