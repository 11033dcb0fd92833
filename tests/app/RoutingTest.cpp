/*
 * Checks how a route becomes a screen and how RootView puts that screen in its window. RouteScreen
 * is tested first as plain values: a route and a preset list go in, a comparable description comes
 * out. The RootView tests then drive a real engine and an AppNavigation, with stub widgets in
 * place of the real screens, and watch what is built, when, and in which stacking order. An
 * animated change defers the building of a screen, so there the order of calls and event loop
 * turns matters. The last test covers the watcher that passes locale changes on to widgets.
 */
#include "ShellFixture.h"

#include "app/ClockSettings.h"
#include "app/RootView.h"
#include "app/RouteScreen.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/system/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace lunessa {
namespace {

using testing::namedPreset;
using testing::spinUntil;
using Kind = RouteScreen::Kind;

TEST(RouteScreen, ResolvesEveryRoute)
{
    const SavedPreset still = namedPreset(QStringLiteral("Still"));
    const SavedPreset day = namedPreset(QStringLiteral("Day"), true);
    const SavedPreset both = namedPreset(QStringLiteral("Both"), true, true);
    const SavedPreset lightOnly = namedPreset(QStringLiteral("Light"), false, true);
    // Shares its id with "Still" but is dynamic and stands later in the list. A lookup that took
    // the last match would give dynamic where the tests expect standard.
    SavedPreset duplicateId = namedPreset(QStringLiteral("Second"), true);
    duplicateId.id = still.id;
    const QList<SavedPreset> presets{still, day, both, lightOnly, duplicateId};

    struct Case {
        const char* what;
        AppRoute route;
        RouteScreen expected;
    };
    // Empty braces as the expected value mean a default RouteScreen, the same fallback for an
    // unknown id and for no id at all. With both flags set, appearance wins over dynamic.
    const Case cases[] = {
        {"gallery", AppRoute::gallery(), {Kind::gallery, std::nullopt, WallpaperType::standard}},
        {"wizard", AppRoute::wizard(), {Kind::wizard, std::nullopt, WallpaperType::standard}},
        {"static preset", AppRoute::editor(still.id), {Kind::editor, still.id, WallpaperType::standard}},
        {"dynamic preset", AppRoute::editor(day.id), {Kind::editor, day.id, WallpaperType::dynamic}},
        {"both flags open light/dark", AppRoute::editor(both.id), {Kind::editor, both.id, WallpaperType::appearance}},
        {"appearance flag alone", AppRoute::editor(lightOnly.id),
         {Kind::editor, lightOnly.id, WallpaperType::appearance}},
        {"missing preset shows the gallery", AppRoute::editor(QUuid::createUuid()), {}},
        {"no id shows the gallery", AppRoute::editor(std::nullopt), {}},
        {"new wallpaper", AppRoute::editorNew(WallpaperType::dynamic),
         {Kind::editor, std::nullopt, WallpaperType::dynamic}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteScreen::resolve(c.route, presets), c.expected) << c.what;
    // The first preset with the id decides.
    EXPECT_EQ(RouteScreen::resolve(AppRoute::editor(still.id), presets).initialType, WallpaperType::standard);
}

// With a preset id, the id settles which screen it is and a different type is ignored, so an
// editor can survive a save that changes its preset's type. Without an id the type is all that
// tells two new editors apart, so it counts.
TEST(RouteScreen, SameScreenIgnoresOnlyASavedPresetsTypeChange)
{
    const QUuid id = QUuid::createUuid();
    const RouteScreen editStatic{Kind::editor, id, WallpaperType::standard};
    const RouteScreen editDynamic{Kind::editor, id, WallpaperType::dynamic};
    const RouteScreen newStatic{Kind::editor, std::nullopt, WallpaperType::standard};
    const RouteScreen newDynamic{Kind::editor, std::nullopt, WallpaperType::dynamic};
    EXPECT_TRUE(editStatic.isSameScreen(editDynamic));
    EXPECT_FALSE(newStatic.isSameScreen(newDynamic));
    EXPECT_FALSE(editStatic.isSameScreen(newStatic));
    EXPECT_FALSE(RouteScreen{}.isSameScreen(RouteScreen{Kind::wizard, std::nullopt, WallpaperType::standard}));
}

class RootViewTest : public testing::WallpaperEngineTest {
protected:
    void SetUp() override
    {
        WallpaperEngineTest::SetUp();
        // Stands in for the real screens: each call is counted, and the widget carries its kind
        // both as a property and as a colour. Tests can thus check the widget really shown, apart
        // from what currentScreen() reports.
        screens.makeScreen = [this](const RouteScreen& screen, QWidget* parent) {
            ++built;
            auto* widget = new QLabel(parent);
            widget->setProperty("screen", QVariant::fromValue(int(screen.kind)));
            // Without this a child widget does not paint its own window colour, and centreColour()
            // would see whatever lies behind it.
            widget->setAutoFillBackground(true);
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, colourOf(screen.kind));
            widget->setPalette(palette);
            return widget;
        };
        // Does not touch the counter, so opening the modal leaves the count of built screens as it
        // was.
        screens.makeCreationModal = [](QWidget* parent) { return new QLabel(QStringLiteral("modal"), parent); };
    }

    static QColor colourOf(Kind kind)
    {
        switch (kind) {
        case Kind::gallery:
            return QColor(200, 40, 40);
        case Kind::editor:
            return QColor(40, 200, 40);
        case Kind::wizard:
            return QColor(40, 40, 200);
        }
        return Qt::black;
    }

    // Renders the widget with its children, so a fade lying over the screen is part of the result.
    // The centre is taken from the image's own size, which stays right when the device pixel ratio
    // is not 1.
    static QColor centreColour(QWidget& widget)
    {
        const QImage shot = widget.grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }

    // Call this after SetUp() has filled in the factories, since the first screen is built from
    // them. The wizard comes up on showing, not here, so a root that is never shown starts in the
    // gallery even with the default argument.
    std::unique_ptr<RootView> makeRoot(bool opensWizard = true)
    {
        return std::make_unique<RootView>(engine(), navigation, appSettings, screens, opensWizard);
    }

    // These members outlive the root, which each test holds as a local and so destroys before the
    // fixture goes.
    AppNavigation navigation;
    AppSettings appSettings{UserDefaults::inMemory()};
    ShellScreens screens;
    int built = 0;
};

TEST_F(RootViewTest, SwapsTheScreenOnlyWhenTheRoutedScreenChanges)
{
    SavedPreset beach = namedPreset(QStringLiteral("Beach"));
    engine().setPresets({beach});
    auto root = makeRoot();
    EXPECT_EQ(root->currentScreen()->kind, Kind::gallery);
    EXPECT_EQ(built, 1);

    navigation.openEditor(beach.id);
    EXPECT_EQ(root->currentScreen()->kind, Kind::editor);
    QWidget* editor = root->screenWidget();
    EXPECT_EQ(built, 2);

    // The editor's own save changes the preset list (even its type): the editor stays.
    beach.name = QStringLiteral("Beach at night");
    // The resolved type goes from standard to dynamic here while the id stays, which is the case
    // isSameScreen() treats as no change.
    beach.isDynamic = true;
    engine().setPresets({beach, namedPreset(QStringLiteral("Other"))});
    EXPECT_EQ(root->screenWidget(), editor);
    EXPECT_EQ(built, 2);

    // Deleted elsewhere: the gallery is drawn, the route stays.
    engine().setPresets({});
    EXPECT_EQ(root->currentScreen()->kind, Kind::gallery);
    EXPECT_EQ(navigation.route(), AppRoute::editor(beach.id));
    // ... and when it comes back, the editor is shown again.
    engine().setPresets({beach});
    EXPECT_EQ(root->currentScreen()->kind, Kind::editor);
    // The type comes from the preset as it is now, not from the first opening, when it was
    // standard.
    EXPECT_EQ(root->currentScreen()->initialType, WallpaperType::dynamic);

    // A new wallpaper's editor is a fresh screen, per type.
    navigation.openNewEditor(WallpaperType::standard);
    const int before = built;
    navigation.openNewEditor(WallpaperType::appearance);
    EXPECT_EQ(built, before + 1);
    EXPECT_EQ(root->currentScreen()->initialType, WallpaperType::appearance);
}

TEST_F(RootViewTest, AScreenReplacedBeforeTheEventLoopRunsIsDestroyed)
{
    // The application shows its window before it enters the event loop; on a
    // first run that showing swaps the gallery for the wizard.
    auto root = makeRoot(true);
    // A QPointer turns null when its object is destroyed, so the check at the end never touches a
    // dangling pointer.
    QPointer<QWidget> gallery = root->screenWidget();
    root->show();
    ASSERT_EQ(root->currentScreen()->kind, Kind::wizard);
    EXPECT_FALSE(gallery.isNull()) << "not deleted in the middle of the show";
    // A real loop is needed: processEvents() called outside a running loop leaves deleteLater()
    // requests pending.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(gallery.isNull()) << "the replaced gallery is still alive, connected to the engine";
}

TEST_F(RootViewTest, AnAnimatedChangeOfScreenCrossFadesFromTheOldScreen)
{
    // The wizard is off because showing the root would otherwise leave the gallery for it.
    auto root = makeRoot(false);
    root->resize(900, 600);
    root->show();
    QCoreApplication::processEvents();

    // A plain change swaps at once.
    navigation.openNewEditor(WallpaperType::standard);
    EXPECT_EQ(root->findChild<QWidget*>(QStringLiteral("screenFade")), nullptr);
    EXPECT_EQ(centreColour(*root), colourOf(Kind::editor));

    // An animated one starts from the old screen and fades to the new one.
    navigation.animated([this] { navigation.showGallery(); });
    EXPECT_EQ(root->currentScreen()->kind, Kind::gallery);
    // The current screen is already the gallery, yet the pixel is still the editor's green (40,
    // 200, 40), so it must come from the fade on top. It turns to the gallery's red (200, 40, 40)
    // once the fade is gone.
    EXPECT_EQ(centreColour(*root), colourOf(Kind::editor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->findChild<QWidget*>(QStringLiteral("screenFade")); }, 3000));
    EXPECT_EQ(centreColour(*root), colourOf(Kind::gallery));

    // The modal stays above the fade.
    navigation.setShowCreationModal(true);
    navigation.animated([this] { navigation.openNewEditor(WallpaperType::dynamic); });
    // Qt keeps sibling widgets in stacking order in children(), so the last index is the topmost
    // one.
    EXPECT_EQ(root->children().indexOf(root->creationModal()), root->children().size() - 1);
}

TEST_F(RootViewTest, AnAnimatedChangeMakesTheNewScreenOnTheNextTurnUnderTheFade)
{
    // Drawing the old screen for the fade and building the new one are two
    // steps of the event loop, so neither holds the window for both.
    auto root = makeRoot(false);
    root->resize(900, 600);
    root->show();
    QCoreApplication::processEvents();
    const int before = built;

    navigation.animated([this] { navigation.openNewEditor(WallpaperType::standard); });
    // Only the counter is checked here. Calling currentScreen() would make the pending screen at
    // once and spoil the test, as the later part shows.
    EXPECT_EQ(built, before) << "the new screen was made in the step that drew the old one";
    ASSERT_NE(root->findChild<QWidget*>(QStringLiteral("screenFade")), nullptr);
    // Meanwhile a list change or a plain change to the same screen makes nothing more.
    engine().setPresets({namedPreset(QStringLiteral("Beach"))});
    navigation.openNewEditor(WallpaperType::standard);
    EXPECT_EQ(built, before);

    ASSERT_TRUE(QTest::qWaitFor([&] { return built == before + 1; }, 1000));
    // The wait above ends at the first build, so this gives a second, unwanted one time to happen.
    QTest::qWait(20);
    EXPECT_EQ(built, before + 1) << "made twice";
    EXPECT_EQ(root->currentScreen()->kind, Kind::editor);
    EXPECT_EQ(root->screenWidget()->property("screen").toInt(), int(Kind::editor));
    EXPECT_EQ(
        root->children().indexOf(root->findChild<QWidget*>(QStringLiteral("screenFade"))), root->children().size() - 1)
        << "the fade is above the new screen";

    // Asked for before the turn, the screen is made at once, once; and a
    // change to another screen meanwhile makes only the newest.
    navigation.animated([this] { navigation.showGallery(); });
    EXPECT_EQ(root->currentScreen()->kind, Kind::gallery);
    EXPECT_EQ(built, before + 2);
    navigation.animated([this] { navigation.openNewEditor(WallpaperType::dynamic); });
    navigation.showGallery();
    // One more than before the two changes: the gallery asked for last. A count of before + 4
    // would mean the dynamic editor had been made as well.
    EXPECT_EQ(built, before + 3);
    QTest::qWait(20);
    EXPECT_EQ(built, before + 3);
    EXPECT_EQ(root->screenWidget()->property("screen").toInt(), int(Kind::gallery));
}

TEST_F(RootViewTest, CreationModalCoversTheScreenWhichKeepsItsState)
{
    auto root = makeRoot();
    root->resize(1000, 700);
    QWidget* gallery = root->screenWidget();
    EXPECT_EQ(root->creationModal(), nullptr);
    navigation.setShowCreationModal(true);
    ASSERT_NE(root->creationModal(), nullptr);
    EXPECT_EQ(root->creationModal()->geometry(), root->rect());
    EXPECT_EQ(root->screenWidget(), gallery);
    EXPECT_EQ(root->children().indexOf(root->creationModal()), root->children().size() - 1)
        << "the modal is the topmost child";
    navigation.setShowCreationModal(false);
    EXPECT_EQ(root->creationModal(), nullptr);
    EXPECT_EQ(root->screenWidget(), gallery);
    EXPECT_EQ(built, 1);
}

TEST_F(RootViewTest, EveryShowingSendsAnIncompleteFirstRunToTheWizardAndStartsTheDisplayWatch)
{
    auto root = makeRoot(true);
    EXPECT_EQ(root->minimumSize(), QSize(900, 600));
    // Leaves the gallery first, to show that the wizard replaces whatever route is set at the time
    // of showing.
    navigation.openNewEditor(WallpaperType::standard);
    root->show();
    EXPECT_EQ(navigation.route(), AppRoute::wizard());
    EXPECT_EQ(root->currentScreen()->kind, Kind::wizard);
    EXPECT_EQ(engine().displayWatch(), nullptr) << "the watch starts on the next turn of the event loop";
    QCoreApplication::processEvents();
    EXPECT_NE(engine().displayWatch(), nullptr);

    // Shown again (a main window reopened) while still incomplete: back to the
    // wizard, and the watch is asked for again.
    engine().setDisplayWatch(nullptr);
    navigation.showGallery();
    // A widget that is already visible gets no new show event, so it has to be hidden first.
    root->hide();
    root->show();
    EXPECT_EQ(navigation.route(), AppRoute::wizard());
    QCoreApplication::processEvents();
    EXPECT_NE(engine().displayWatch(), nullptr);

    appSettings.setHasCompletedWizard(true);
    navigation.showGallery();
    root->hide();
    root->show();
    EXPECT_EQ(navigation.route(), AppRoute::gallery());
}

TEST_F(RootViewTest, WithTheWizardSwitchedOffAFirstRunStaysInTheGallery)
{
    // The settings are just as incomplete as in the test above; only the switch differs. The
    // display watch starts all the same.
    auto root = makeRoot(false);
    root->show();
    EXPECT_EQ(navigation.route(), AppRoute::gallery());
    QCoreApplication::processEvents();
    EXPECT_NE(engine().displayWatch(), nullptr);
}

TEST_F(RootViewTest, OpenedLocalFilesReachTheEngineWithoutChangingTheRoute)
{
    auto root = makeRoot();
    // Not local, and not an archive: nothing happens.
    root->openURLs({QUrl(QStringLiteral("https://example.org/Set.lunessawallpapers")),
                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("photo.png")))});
    // The condition is never true, so this spins for the full 100 ms and gives a wrongly started
    // import time to report its error.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(engine().lastError(), std::nullopt);
    // A local archive is imported (this one cannot be read).
    root->openURLs({QUrl::fromLocalFile(dir.filePath(QStringLiteral("Set.lunessawallpapers")))});
    // No such file was created, so the error is the proof that the URL got as far as the engine's
    // import.
    ASSERT_TRUE(spinUntil([&] { return engine().lastError().has_value(); }));
    EXPECT_EQ(engine().lastError(), QStringLiteral("That file couldn't be read."));
    EXPECT_EQ(navigation.route(), AppRoute::gallery());
}

TEST(ClockSettingsWatcher, FollowsLocaleChangesOfTheApplicationOnly)
{
    QWidget content;
    auto* child = new QLabel(&content);
    QLocale current(QLocale::German, QLocale::Germany);
    // The lambda reads the variable by reference, so assigning to it later plays a change of the
    // system's locale. The locale is also applied right away, before any event.
    ClockSettingsWatcher* watcher = watchesClockSettings(&content, [&] { return current; });
    EXPECT_EQ(child->locale(), current);
    QSignalSpy changed(watcher, &ClockSettingsWatcher::localeChanged);

    QEvent same(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &same);
    EXPECT_EQ(changed.count(), 0) << "an equal locale is no change";

    current = QLocale(QLocale::English, QLocale::UnitedStates);
    QEvent onWidget(QEvent::LocaleChange);
    // The locale reported has already changed by now, so a watcher that reacted to this event
    // would find a difference and emit. The count stays 0 because of who received the event.
    QCoreApplication::sendEvent(child, &onWidget);
    EXPECT_EQ(changed.count(), 0) << "a widget's own locale change is not the system's";

    QEvent system(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &system);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(child->locale(), current);
    EXPECT_EQ(child->locale().timeFormat(QLocale::ShortFormat), current.timeFormat(QLocale::ShortFormat));
}

} // namespace
} // namespace lunessa
