// The first-run road on a real X server: three RandR monitors of different
// sizes with a bezel gap, the starter wallpapers installed into an empty
// library, the Apply button of a gallery card clicked, and every monitor read
// back from the server and compared with the slice the engine wrote for it.

#include "engine/EngineFixture.h"

#include "gallery/GalleryCardView.h"
#include "gallery/GalleryContent.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "model/DefaultWallpapers.h"
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"
#include "platform/session/PlatformScreenSource.h"
#include "support/XvfbServer.h"
#include "ui/CoolDarkButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// The monitor's part of the root window as the server shows it.
QImage rootArea(const QString& displayName, const QRect& area)
{
    Display* display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display)
        return {};
    QImage result;
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                                  unsigned(area.height()), AllPlanes, ZPixmap)) {
        result = QImage(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                result.setPixel(x, y, qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

class GalleryStarterApplyX11 : public EngineFixture {};

} // namespace

TEST_F(GalleryStarterApplyX11, ClickingApplyOnAStarterWallpaperGivesEveryMonitorItsSlice)
{
    XvfbServer server;
    QString why;
    if (!server.start(QSize(1920, 450), &why))
        GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
    ASSERT_TRUE(server.setMonitors({{QStringLiteral("LEFT"), QRect(0, 0, 640, 360), QSize(170, 95)},
                                    {QStringLiteral("MID"), QRect(640, 0, 800, 450), QSize(212, 119)},
                                    {QStringLiteral("RIGHT"), QRect(1440, 0, 480, 270), QSize(127, 71)}},
                                   &why))
        << why.toStdString();
    auto randr = std::make_shared<PlatformScreenSource>(PlatformScreenSource::Backend::RandR, server.display());
    const QList<ScreenInfo> monitors = randr->screens();
    ASSERT_EQ(monitors.size(), 3);

    // A library of its own in the default place, so the engine treats this as a first run.
    QTemporaryDir data;
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousData); });

    settings->setBezelGap(40);
    WallpaperManager::Services s = services();
    s.screens = randr;
    s.desktop = std::make_shared<RootPixmapDesktopPictureSetter>(server.display());
    s.installStarterWallpapers = [](const QString& folder, const QRectF& canvas) {
        return DefaultWallpapers::install(folder, QString::fromLatin1(DefaultWallpapers::kBundle),
                                          canvas.isNull() ? std::nullopt : std::optional<QRectF>(canvas));
    };
    WallpaperManager engine(s);
    ASSERT_EQ(engine.presets().size(), 3);
    const SavedPreset preset = engine.presets().at(1);

    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    GalleryModel::Settings gallerySettings;
    gallerySettings.run.pool = &pool;
    gallerySettings.screenScale = 1;
    GalleryView view(engine, navigation, gate, gallerySettings);
    view.resize(1000, 700);
    view.show();

    QElapsedTimer timer;
    timer.start();
    while (view.model().loadPhase() == GalleryPhase::loading && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    GalleryCardView* card = view.content()->cardFor(preset.id);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->applyButton());
    QTest::mouseClick(card->applyButton(), Qt::LeftButton);
    EXPECT_EQ(view.model().applyingPresetId(), preset.id);
    while (view.model().applyingPresetId() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(view.model().applyingPresetId());
    ASSERT_EQ(engine.activePresetId(), preset.id) << engine.lastError().value_or(QString()).toStdString();

    // Every monitor shows exactly the slice written for it, and the slices
    // differ from one monitor to the next (each is its own part of the picture).
    const QDir renders(QDir(engine.libraryDirectory()).filePath(QStringLiteral("wallpapers")));
    QList<QImage> shown;
    for (const ScreenInfo& monitor : monitors) {
        const QStringList files = renders.entryList(
            {QStringLiteral("lunessa_wall_%1_*.png").arg(monitor.displayID)}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << monitor.localizedName.toStdString();
        const QImage slice = QImage(renders.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(slice.size(), monitor.nativeRect.size());
        const QImage onScreen = rootArea(server.display(), monitor.nativeRect);
        ASSERT_EQ(onScreen.size(), slice.size());
        EXPECT_LE(largestDifference(onScreen, slice), 1) << monitor.localizedName.toStdString();
        shown << onScreen;
    }
    EXPECT_NE(shown[0].pixel(320, 10), shown[1].pixel(400, 10));
    pool.waitForDone();
}
