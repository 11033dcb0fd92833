/*
 * Draws a whole GalleryView offscreen or on screen, as the platform allows, with real pictures and
 * a fake engine behind it. Each test copies pictures into a temporary library, fills the engine
 * before the view is made, runs the event loop until the previews are loaded, and then moves the
 * view from state to state, grabbing it after each move. The checks are few: the number of
 * previews, and that every grab has content. How the pictures look is not compared here.
 */
#include "FakeGalleryEngine.h"

#include "gallery/GalleryCardView.h"
#include "gallery/GalleryContent.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

using namespace lunessa;
using namespace lunessa::test;

// Renders the gallery with presets made from the starter wallpapers: full,
// filtered, empty and without a match. With LUNESSA_SCREENSHOT_DIR set, the
// pictures are written there as PNG files for a look by eye.
TEST(GalleryScreenshotTest, RendersTheGalleryInItsMainStates)
{
    // Holds copies of the pictures and is deleted with its contents at the end of the test, so the
    // source folder is only read.
    QTemporaryDir library;
    const QStringList starters{"tarnwick_baum-datenregen.jpg", "tarnwick_horizont-netzwerk.jpg",
                               "tarnwick_wolkenmeer-sternennetz.jpg"};
    // Checked file by file, because a copy that failed would otherwise only show up later as a
    // missing preview.
    for (const QString& name : starters)
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUNESSA_SOURCE_DIR "/resources/core/wallpapers/") + name,
                                library.filePath(name)));

    FakeGalleryEngine engine;
    engine.m_library = library.path();
    SavedPreset tree = makePreset("Data Rain", starters[0]);
    SavedPreset horizon = makePreset("Network Horizon", starters[1]);
    SavedPreset clouds = makePreset("Sea of Clouds with a Star Network Above the Long Horizon", starters[2]);
    clouds.isFlipped = true;
    SavedPreset day = makePreset("Day and Night", starters[0], true);
    day.timeVariants = {makeVariant(starters[1], 7), makeVariant(starters[2], 19)};
    SavedPreset lightDark = makePreset("Light & Dark Clouds", starters[2], true, true);
    lightDark.timeVariants = {makeVariant(starters[2], 12), makeVariant(starters[0], 0)};
    // This file is never copied into the library, so its preview can't be read and its card has no
    // picture to show.
    SavedPreset missing = makePreset("Missing Picture", "gone.jpg");
    engine.m_presets = {tree, horizon, clouds, day, lightDark, missing};
    engine.m_active = horizon.id;

    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    // No reader is set, so the run reads the files copied above. The scale is fixed rather than
    // left to the screen the test happens to run on.
    GalleryModel::Settings settings;
    settings.run.pool = &pool;
    settings.screenScale = 1.0;
    GalleryView view(engine, navigation, gate, settings);
    view.resize(1180, 760);
    view.show();

    QElapsedTimer timer;
    timer.start();
    // Loading reports back through the event loop, so events must keep running while the test
    // waits. The time limit turns a run that never loads into a failed assertion instead of a
    // hang.
    while (view.model().loadPhase() != GalleryPhase::loaded && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(view.model().loadPhase(), GalleryPhase::loaded);
    // Six presets, less the one whose file is missing.
    EXPECT_EQ(view.model().thumbnailCache().size(), 5);
    // Selects one card while another is the active one, so both looks are in the first picture.
    view.model().tap(tree);

    const QString folder = qEnvironmentVariable("LUNESSA_SCREENSHOT_DIR");
    auto shoot = [&](const char* name) {
        // Lets the short fades (0.14 to 0.2 s) reach their end.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Grabbed and checked even when no folder is set, so an ordinary run still draws every
        // state.
        const QPixmap shot = view.grab();
        EXPECT_FALSE(shot.isNull());
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(shot.save(QDir(folder).filePath(QString::fromLatin1(name) + ".png")));
        }
    };
    shoot("gallery-full");
    // Leaves the four presets without a flag: the three plain ones and the one with the missing
    // file.
    view.model().setFilterIndex(1);
    shoot("gallery-filtered");
    view.model().setFilterIndex(0);
    // No preset has "sunrise" in its name. The legacy banner is switched on as well, so both are
    // seen together.
    view.model().setSearchQuery("sunrise");
    engine.setNeedsLegacyImport(true);
    shoot("gallery-no-match");
    view.resize(780, 760); // too narrow for the banner's buttons beside its message
    shoot("gallery-no-match-narrow");
    view.resize(1180, 760);
    // The banner and the search are undone before the list is emptied, so the last picture shows
    // the empty gallery with only the error added.
    engine.setNeedsLegacyImport(false);
    view.model().setSearchQuery("");
    engine.setPresets({});
    engine.setLastError(QStringLiteral("That file doesn't have Lunessa wallpapers in it."));
    shoot("gallery-empty");
    pool.waitForDone();
}

// Ten wallpapers with their previews, at the top of the grid and scrolled to
// its end: the pictures as the cards draw them (with LUNESSA_SCREENSHOT_DIR,
// for comparing the grid's look by eye or by difference).
TEST(GalleryScreenshotTest, RendersTenWallpapersWithTheirPreviews)
{
    QTemporaryDir library;
    const QStringList pictures{"core/wallpapers/tarnwick_baum-datenregen.jpg",
                               "core/wallpapers/tarnwick_horizont-netzwerk.jpg",
                               "core/wallpapers/tarnwick_wolkenmeer-sternennetz.jpg",
                               "photos/HeroBeach.jpg",
                               "photos/HeroBeachNight.jpg",
                               "photos/HeroDay1.jpg",
                               "photos/HeroDay2.jpg",
                               "photos/HeroDay3.jpg",
                               "photos/HeroDay4.jpg"};
    FakeGalleryEngine engine;
    engine.m_library = library.path();
    // The files come from two folders but land side by side under their bare names. The preset
    // takes the name without its extension, so photos/HeroDay1.jpg becomes "HeroDay1".
    for (const QString& picture : pictures) {
        const QString name = QFileInfo(picture).fileName();
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUNESSA_SOURCE_DIR "/resources/") + picture, library.filePath(name)));
        engine.m_presets.append(makePreset(QFileInfo(name).completeBaseName(), name));
    }
    // The tenth preset uses a file that another one already has, but flipped.
    SavedPreset mirrored = makePreset("Mirrored Beach", "HeroBeach.jpg");
    mirrored.isFlipped = true;
    engine.m_presets.append(mirrored);
    engine.m_active = engine.m_presets[1].id;

    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    GalleryModel::Settings settings;
    settings.run.pool = &pool;
    settings.screenScale = 1.0;
    GalleryView view(engine, navigation, gate, settings);
    view.resize(1180, 760);
    view.show();

    QElapsedTimer timer;
    timer.start();
    while (view.model().loadPhase() != GalleryPhase::loaded && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(view.model().loadPhase(), GalleryPhase::loaded);
    // Ten previews from nine files: the cache holds one for each preset, not one for each file.
    EXPECT_EQ(view.model().thumbnailCache().size(), 10);
    // Index 4 is selected and index 1 is active, so the two marks fall on different cards.
    view.model().tap(engine.m_presets[4]);

    const QString folder = qEnvironmentVariable("LUNESSA_SCREENSHOT_DIR");
    auto shoot = [&](const char* name) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QPixmap shot = view.grab();
        EXPECT_FALSE(shot.isNull());
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(shot.save(QDir(folder).filePath(QString::fromLatin1(name) + ".png")));
        }
    };
    shoot("gallery-ten");

    // A card under the pointer (its lift and action bar), and its "More
    // actions" menu as it opens.
    view.activateWindow();
    GalleryCardView* hovered = view.content()->cardFor(engine.m_presets[1].id);
    ASSERT_TRUE(hovered);
    QTest::mouseMove(hovered, hovered->rect().center());
    // The hover arrives through the event loop, so it is waited for rather than checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hovered->isHovering(); }, 2000));
    shoot("gallery-ten-hover");
    // Looked up only now, because a card makes its bar, and this button with it, when the bar is
    // first shown.
    auto* more = hovered->findChild<QToolButton*>();
    ASSERT_TRUE(more);
    QPixmap menuShot;
    // Set up before showMenu, which doesn't return until the menu closes. The timer fires while
    // the menu is open, takes the picture and closes it, and that lets the test go on.
    QTimer::singleShot(300, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShot = popup->grab();
            popup->close();
        }
    });
    more->showMenu();
    // Still null if no popup was open when the timer fired.
    ASSERT_FALSE(menuShot.isNull());
    if (!folder.isEmpty()) {
        EXPECT_TRUE(menuShot.save(QDir(folder).filePath(QStringLiteral("gallery-ten-more-menu.png"))));
    }
    // Moves the pointer off the card, so the scrolled picture isn't taken with its bar still out.
    QTest::mouseMove(&view, QPoint(5, 5));

    // The content has more than one scroll area. The first one found is only a fallback; the loop
    // settles on the last visible one.
    auto* scroller = view.content()->findChild<QScrollArea*>();
    for (QScrollArea* area : view.content()->findChildren<QScrollArea*>())
        if (area->isVisible())
            scroller = area;
    ASSERT_TRUE(scroller);
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    shoot("gallery-ten-scrolled");
    pool.waitForDone();
}
