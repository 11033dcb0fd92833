#include "FakeEngine.h"

#include "app/MenuBarMenu.h"
#include "app/Updates.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace lunessa {
namespace {

using test::FakeEngine;

class MenuBarMenuTest : public ::testing::Test {
protected:
    MenuBarMenuTest()
        : updates(std::make_unique<UpdaterController>(
              std::make_unique<Updater>(QUrl(QStringLiteral("https://updates.invalid/feed.json")),
                                        QVersionNumber(1, 0, 0), UserDefaults::inMemory()),
              false))
        , menu(engine, updates,
               MenuBarMenu::Commands{[this] { ++opened; }, [this] { ++settingsOpened; }, [this] { ++quits; }})
    {
    }

    // Lets the menu catch up with the changes it was told about.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QStringList texts() const
    {
        QStringList result;
        for (QAction* action : menu.actions())
            result << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return result;
    }

    FakeEngine engine;
    Updates updates;
    MenuBarMenu menu;
    int opened = 0;
    int settingsOpened = 0;
    int quits = 0;
};

TEST_F(MenuBarMenuTest, WithoutPresetsItSaysSoAboveTheCommands)
{
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("No saved wallpapers"), QStringLiteral("---"),
                                    QStringLiteral("Open Lunessa"), QStringLiteral("Check for Updates…"),
                                    QStringLiteral("Settings…"), QStringLiteral("---"),
                                    QStringLiteral("Quit Lunessa")}));
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    EXPECT_EQ(menu.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.openAction()->trigger();
    menu.settingsAction()->trigger();
    menu.quitAction()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarMenuTest, PresetItemsFollowTheEngineInListOrder)
{
    const SavedPreset dunes = test::preset(QStringLiteral("Dunes & Sky"));
    const SavedPreset city = test::preset(QStringLiteral("City"));
    engine.setPresets({dunes, city});
    engine.setActive(city.id);
    settle();
    ASSERT_EQ(menu.presetActions().size(), 2);
    EXPECT_EQ(menu.presetActions()[0]->text(), QStringLiteral("Dunes && Sky")) << "the name is shown literally";
    EXPECT_EQ(menu.presetActions()[1]->text(), QStringLiteral("City"));
    EXPECT_FALSE(menu.presetActions()[0]->isChecked());
    EXPECT_TRUE(menu.presetActions()[1]->isChecked());
    EXPECT_EQ(texts().mid(2), (QStringList{QStringLiteral("---"), QStringLiteral("Open Lunessa"),
                                           QStringLiteral("Check for Updates…"), QStringLiteral("Settings…"),
                                           QStringLiteral("---"), QStringLiteral("Quit Lunessa")}));

    // Renamed and reordered elsewhere: the menu shows the new list.
    SavedPreset renamed = city;
    renamed.name = QStringLiteral("Night city");
    engine.setPresets({renamed, dunes});
    settle();
    EXPECT_EQ(menu.presetActions()[0]->text(), QStringLiteral("Night city"));
    EXPECT_TRUE(menu.presetActions()[0]->isChecked());

    // Every item is disabled while any apply runs.
    engine.setApplying(true);
    settle();
    for (QAction* action : menu.presetActions())
        EXPECT_FALSE(action->isEnabled());
    engine.setApplying(false);
    settle();
    for (QAction* action : menu.presetActions())
        EXPECT_TRUE(action->isEnabled());
}

TEST_F(MenuBarMenuTest, CheckForUpdatesFollowsCanCheck)
{
    EXPECT_FALSE(menu.checkForUpdatesAction()->isEnabled());
    updates.controller().updater().start();
    settle();
    EXPECT_TRUE(updates.canCheck());
    EXPECT_TRUE(menu.checkForUpdatesAction()->isEnabled());
}

TEST_F(MenuBarMenuTest, ChoosingTheActivePresetKeepsItOnAndAppliesNothing)
{
    const SavedPreset dunes = test::preset(QStringLiteral("Dunes"));
    engine.setPresets({dunes});
    engine.setActive(dunes.id);
    settle();
    menu.presetActions()[0]->trigger();
    settle();
    EXPECT_TRUE(menu.presetActions()[0]->isChecked());
    EXPECT_TRUE(engine.applied.isEmpty());
    EXPECT_TRUE(engine.activeCalls.isEmpty());
}

TEST_F(MenuBarMenuTest, AnotherPresetBecomesActiveOnlyWhenItsApplySucceeds)
{
    const SavedPreset dunes = test::preset(QStringLiteral("Dunes"));
    const SavedPreset city = test::preset(QStringLiteral("City"));
    engine.setPresets({dunes, city});
    engine.setActive(dunes.id);
    settle();

    // A failed apply leaves the old preset marked.
    menu.presetActions()[1]->trigger();
    EXPECT_FALSE(menu.presetActions()[1]->isChecked()) << "no check before the engine confirms";
    EXPECT_EQ(engine.applied, QList<QUuid>{city.id});
    settle();
    EXPECT_FALSE(menu.presetActions()[1]->isEnabled());
    engine.finishApply(false);
    settle();
    EXPECT_TRUE(engine.activeCalls.isEmpty());
    EXPECT_TRUE(menu.presetActions()[0]->isChecked());
    EXPECT_FALSE(menu.presetActions()[1]->isChecked());

    // A successful one moves the check.
    menu.presetActions()[1]->trigger();
    engine.finishApply(true);
    settle();
    EXPECT_EQ(engine.activeCalls, (QList<std::optional<QUuid>>{city.id}));
    EXPECT_FALSE(menu.presetActions()[0]->isChecked());
    EXPECT_TRUE(menu.presetActions()[1]->isChecked());
}

} // namespace
} // namespace lunessa
