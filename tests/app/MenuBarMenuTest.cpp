/*
 * Checks the tray menu against an engine whose presets, active id and applying flag the tests set
 * directly. The fixture builds the menu over that engine and an updater that is not started, with
 * commands that merely count their calls. A typical test changes the engine, calls settle() so
 * that the menu catches up, and then reads its actions. Tests about idle building, staleness and
 * applying also drive the event loop themselves to see the states in between.
 */
#include "ShellFixture.h"

#include "app/MenuBarMenu.h"
#include "platform/system/UserDefaults.h"
#include "ui/Updates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

namespace lunessa {
namespace {

using testing::namedPreset;
using testing::spinUntil;

class MenuBarMenuTest : public testing::WallpaperEngineTest {
protected:
    // The updater is not started, so canCheck stays false until a test calls start(). Its feed
    // host ends in .invalid, a reserved name that does not resolve, and its defaults are in
    // memory.
    MenuBarMenuTest()
        : updates(std::make_unique<UpdaterController>(
              std::make_unique<Updater>(QUrl(QStringLiteral("https://updates.invalid/feed.json")),
                                        QVersionNumber(1, 0, 0), UserDefaults::inMemory()),
              false))
    {
    }

    void SetUp() override
    {
        // The menu is built on engine(), so the base fixture is set up first.
        WallpaperEngineTest::SetUp();
        menu = std::make_unique<MenuBarMenu>(
            engine(), updates,
            MenuBarMenu::Commands{[this] { ++opened; }, [this] { ++settingsOpened; }, [this] { ++quits; }});
    }

    // Lets the changes arrive, and draws the menu as the tray does, which
    // brings it up to date.
    void settle()
    {
        // Several passes, because handling one queued event can post another.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        // Leaves the menu hidden, so later engine changes are only noted until it is drawn again.
        menu->hide();
    }

    // The menu from top to bottom with separators as "---", so one comparison covers texts,
    // grouping and order.
    QStringList texts() const
    {
        QStringList result;
        for (QAction* action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return result;
    }

    // A preset whose image is in the library, so that it can be applied.
    SavedPreset storedPreset(const QString& name)
    {
        SavedPreset p = namedPreset(name);
        libraryImage(p.imageFilename, Qt::darkCyan);
        p.scale = 1;
        p.previewScale = 1;
        return p;
    }

    // Declared before menu, so the menu made over it is destroyed first.
    Updates updates;
    std::unique_ptr<MenuBarMenu> menu;
    int opened = 0;
    int settingsOpened = 0;
    int quits = 0;
};

TEST_F(MenuBarMenuTest, WithoutPresetsItSaysSoAboveTheCommands)
{
    // Read without settle(): a fresh menu over an empty library already has its placeholder and
    // commands.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("No saved wallpapers"), QStringLiteral("---"),
                                    QStringLiteral("Open Lunessa"), QStringLiteral("Check for Updates…"),
                                    QStringLiteral("Settings…"), QStringLiteral("---"),
                                    QStringLiteral("Quit Lunessa")}));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    EXPECT_EQ(menu->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu->openAction()->trigger();
    menu->settingsAction()->trigger();
    menu->quitAction()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarMenuTest, PresetItemsFollowTheEngineInListOrder)
{
    const SavedPreset dunes = namedPreset(QStringLiteral("Dunes & Sky"));
    const SavedPreset city = namedPreset(QStringLiteral("City"));
    engine().setPresets({dunes, city});
    engine().setActivePresetIdValue(city.id);
    settle();
    ASSERT_EQ(menu->presetActions().size(), 2);
    // A single & in an action's text marks a mnemonic; doubling it makes the menu draw one.
    EXPECT_EQ(menu->presetActions()[0]->text(), QStringLiteral("Dunes && Sky")) << "the name is shown literally";
    EXPECT_EQ(menu->presetActions()[1]->text(), QStringLiteral("City"));
    EXPECT_FALSE(menu->presetActions()[0]->isChecked());
    EXPECT_TRUE(menu->presetActions()[1]->isChecked());
    EXPECT_EQ(texts().mid(2), (QStringList{QStringLiteral("---"), QStringLiteral("Open Lunessa"),
                                           QStringLiteral("Check for Updates…"), QStringLiteral("Settings…"),
                                           QStringLiteral("---"), QStringLiteral("Quit Lunessa")}));

    // Renamed and reordered elsewhere: the menu shows the new list.
    SavedPreset renamed = city;
    // The copy keeps city's id, so the active mark must follow it from the second place to the
    // first.
    renamed.name = QStringLiteral("Night city");
    engine().setPresets({renamed, dunes});
    settle();
    EXPECT_EQ(menu->presetActions()[0]->text(), QStringLiteral("Night city"));
    EXPECT_TRUE(menu->presetActions()[0]->isChecked());

    // Every item is disabled while any apply runs.
    engine().setIsApplying(true);
    settle();
    for (QAction* action : menu->presetActions())
        EXPECT_FALSE(action->isEnabled());
    engine().setIsApplying(false);
    settle();
    for (QAction* action : menu->presetActions())
        EXPECT_TRUE(action->isEnabled());
}

// Changes to a hidden menu are only noted; it is brought up to date when it
// is about to be drawn, keeping the items it has. A shown menu follows at once.
TEST_F(MenuBarMenuTest, AHiddenMenuCatchesUpWhenItIsNextDrawn)
{
    const SavedPreset dunes = namedPreset(QStringLiteral("Dunes"));
    const SavedPreset city = namedPreset(QStringLiteral("City"));
    engine().setPresets({dunes});
    settle();
    ASSERT_EQ(menu->presetActions().size(), 1);
    // A QPointer turns null if the item is deleted, so comparing it below shows whether the same
    // object was kept.
    const QPointer<QAction> first = menu->presetActions()[0];

    engine().setPresets({dunes, city});
    engine().setActivePresetIdValue(city.id);
    // Switched on and off again while hidden: only the final state matters when the menu is drawn.
    engine().setIsApplying(true);
    engine().setIsApplying(false);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(menu->isStale());
    EXPECT_EQ(menu->presetActions().size(), 1) << "built while hidden";

    // No events are processed between this call and the checks, so popup() itself must bring the
    // menu up to date.
    menu->popup(QPoint(0, 0));
    EXPECT_FALSE(menu->isStale());
    ASSERT_EQ(menu->presetActions().size(), 2);
    EXPECT_EQ(menu->presetActions()[0], first.data()) << "the item of an unchanged preset is kept";
    EXPECT_FALSE(menu->presetActions()[0]->isChecked());
    EXPECT_TRUE(menu->presetActions()[1]->isChecked());
    EXPECT_EQ(texts().first(), QStringLiteral("Dunes"));

    // With the menu shown, the change must arrive through the event loop alone, without another
    // popup().
    engine().setIsApplying(true);
    ASSERT_TRUE(spinUntil([&] { return !menu->presetActions()[1]->isEnabled(); }));
    menu->hide();
    engine().setPresets({});
    engine().setIsApplying(false);
    settle();
    EXPECT_TRUE(menu->presetActions().isEmpty());
    EXPECT_EQ(texts().first(), QStringLiteral("No saved wallpapers"));
    // The old item may be deleted already or still exist; either way the menu must not list it.
    EXPECT_TRUE(first.isNull() || !menu->actions().contains(first.data()));
}

TEST_F(MenuBarMenuTest, ALongNameIsCutInTheMiddleAndTheMenuStaysNarrow)
{
    // Far wider than presetTitleWidth, with a recognisable start and end that must both survive
    // the cut.
    const QString name = QStringLiteral("Start of a long name ") + QString(260, QLatin1Char('w'))
                         + QStringLiteral(" and its end");
    engine().setPresets({namedPreset(name), namedPreset(QStringLiteral("Short"))});
    settle();
    const QString shown = menu->presetActions()[0]->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Start of"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("its end"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(menu->fontMetrics().horizontalAdvance(shown), MenuBarMenu::presetTitleWidth);
    EXPECT_EQ(menu->presetActions()[1]->text(), QStringLiteral("Short"));
    EXPECT_LT(menu->sizeHint().width(), 600) << "a 300-character name made it 1520 px wide";
}

// Made over a library, the menu makes its items while the application is
// idle, not when it is made; the first showing finds them made.
TEST_F(MenuBarMenuTest, ItemsAreMadeWhileIdleNotWhenTheMenuIsMade)
{
    QList<SavedPreset> presets;
    for (int i = 0; i < 1000; ++i)
        presets.append(namedPreset(QStringLiteral("Wallpaper %1").arg(i)));
    engine().setPresets(presets);
    engine().setActivePresetIdValue(presets[500].id);
    // Replaces the fixture's menu, which was made while the library was empty. The commands are
    // left empty because this test triggers none.
    menu = std::make_unique<MenuBarMenu>(engine(), updates, MenuBarMenu::Commands{});
    EXPECT_TRUE(menu->presetActions().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return menu->presetActions().size() == 1000; }));
    const QPointer<QAction> made = menu->presetActions()[999];
    settle();
    ASSERT_EQ(menu->presetActions().size(), 1000);
    // The same object after a showing means that settle() did not build the item again.
    EXPECT_EQ(menu->presetActions()[999], made.data());
    EXPECT_EQ(menu->presetActions()[999]->text(), QStringLiteral("Wallpaper 999"));
    EXPECT_TRUE(menu->presetActions()[500]->isChecked());
    // Entries 0 to 999 are presets, so index 1000 is the separator and 1001 the first command.
    EXPECT_EQ(texts().mid(1000, 2), (QStringList{QStringLiteral("---"), QStringLiteral("Open Lunessa")}));
}

// Names that plainly fit are shown without being measured whole; every name
// reads as the menu's font would cut it.
TEST_F(MenuBarMenuTest, TitlesReadAsTheFontCutsThem)
{
    // The samples cover short names, very wide and very narrow letters, an ampersand, accents,
    // East Asian script and a combining mark, where a width guessed from the character count could
    // go wrong.
    const QStringList names{QStringLiteral("Beach"),
                            QStringLiteral("Sand & Sea"),
                            QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
                            QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
                            QStringLiteral("Wallpaper number 1234 of the library, with its long description"),
                            QStringLiteral("Überfahrt über die Ölberge im Frühjahr, Süden"),
                            QStringLiteral("東京の夜景と富士山の朝焼け、東京の夜景と富士山の朝焼け、東京の夜景"),
                            QStringLiteral("Cafe\u0301 au lait")};
    QList<SavedPreset> presets;
    for (const QString& name : names)
        presets.append(namedPreset(name));
    engine().setPresets(presets);
    settle();
    ASSERT_EQ(menu->presetActions().size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The name is cut first and its ampersands doubled afterwards: the second & is not drawn,
        // so it must not count towards the width. "Sand & Sea", if it fits, becomes "Sand && Sea".
        QString expected = menu->fontMetrics().elidedText(names[i], Qt::ElideMiddle, MenuBarMenu::presetTitleWidth);
        expected.replace(QLatin1Char('&'), QStringLiteral("&&"));
        EXPECT_EQ(menu->presetActions()[i]->text(), expected) << names[i].toStdString();
    }
}

TEST_F(MenuBarMenuTest, CheckForUpdatesFollowsCanCheck)
{
    EXPECT_FALSE(menu->checkForUpdatesAction()->isEnabled());
    updates.controller().updater().start();
    // canCheck arrives through a queued call, so it is read only after the event loop has run.
    settle();
    EXPECT_TRUE(updates.canCheck());
    EXPECT_TRUE(menu->checkForUpdatesAction()->isEnabled());
}

TEST_F(MenuBarMenuTest, ChoosingTheActivePresetKeepsItOnAndAppliesNothing)
{
    const SavedPreset dunes = storedPreset(QStringLiteral("Dunes"));
    engine().setPresets({dunes});
    engine().setActivePresetIdValue(dunes.id);
    settle();
    // Triggering a checkable action would by itself flip its check off; the active preset must
    // stay marked all the same.
    menu->presetActions()[0]->trigger();
    // The condition never holds, so this runs the event loop for its full time limit and gives an
    // unwanted apply the chance to show.
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(menu->presetActions()[0]->isChecked());
    EXPECT_FALSE(engine().isApplying());
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_FALSE(defaults->contains(QStringLiteral("activePresetId")));
}

TEST_F(MenuBarMenuTest, AnotherPresetBecomesActiveOnlyWhenItsApplySucceeds)
{
    const SavedPreset dunes = storedPreset(QStringLiteral("Dunes"));
    const SavedPreset city = storedPreset(QStringLiteral("City"));
    engine().setPresets({dunes, city});
    engine().setActivePresetIdValue(dunes.id);
    settle();

    // A failed apply leaves the old preset marked.
    desktop->refuse(11, QStringLiteral("busy"));
    menu->presetActions()[1]->trigger();
    EXPECT_FALSE(menu->presetActions()[1]->isChecked()) << "no check before the engine confirms";
    // Waits for both, as the error could be set before the apply has ended.
    ASSERT_TRUE(spinUntil([&] { return engine().lastError().has_value() && !engine().isApplying(); }));
    settle();
    // One call shows that the apply got as far as the desktop before it failed.
    EXPECT_EQ(desktop->calls.size(), 1);
    EXPECT_EQ(engine().activePresetId(), dunes.id);
    EXPECT_TRUE(menu->presetActions()[0]->isChecked());
    EXPECT_FALSE(menu->presetActions()[1]->isChecked());

    // A successful one moves the check.
    desktop->refuse(11, QString());
    menu->presetActions()[1]->trigger();
    // The engine's active id is the sign of success here; settle() then brings the check marks in
    // line with it.
    ASSERT_TRUE(spinUntil([&] { return engine().activePresetId() == city.id; }));
    settle();
    EXPECT_FALSE(menu->presetActions()[0]->isChecked());
    EXPECT_TRUE(menu->presetActions()[1]->isChecked());
}

} // namespace
} // namespace lunessa
