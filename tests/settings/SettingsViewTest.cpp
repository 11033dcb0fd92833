/*
 * Checks the settings view as the only content of a window, above all that the window takes its
 * size from the selected tab. The first test switches tabs and raises an engine flag, comparing
 * the window's size after each step. The second fills the settings with sample data and saves a
 * picture of each state, and runs only when an environment variable names a folder. Its steps
 * build on each other, from the General tab to a running countdown on the Displays tab.
 */
#include "SettingsTestFixture.h"

#include "settings/DisplaysSettingsModel.h"
#include "settings/DisplaysSettingsTab.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/SettingsView.h"

#include <QDir>
#include <QVBoxLayout>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class SettingsViewTest : public SettingsFixture {
protected:
    std::unique_ptr<Updates> updates = makeUpdates();

    // Sets only the login item, since neither test opens a folder panel.
    SettingsHooks hooks()
    {
        SettingsHooks h;
        h.loginItem = loginItem();
        return h;
    }
};

TEST_F(SettingsViewTest, WindowTakesTheWidthAndTheSelectedTabsHeight)
{
    // The view as the only content of its window, as the application shows it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the window is exactly as large as the view, which the size checks rely on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SettingsView(engine(), *updates, hooks());
    layout->addWidget(view);
    // Picks the tab before the window is shown, so the first size does not depend on where the
    // view starts.
    view->setCurrentIndex(0);
    window.show();

    const int bar = SettingsView::tabBarHeight;
    EXPECT_EQ(view->currentIndex(), 0);
    EXPECT_TRUE(view->generalTab()->isVisible());
    EXPECT_FALSE(view->displaysTab()->isVisible());
    EXPECT_EQ(window.size(), QSize(480, bar + 550));
    EXPECT_EQ(view->tabButton(0)->text(), QStringLiteral("General"));
    EXPECT_EQ(view->tabButton(1)->text(), QStringLiteral("Displays"));

    engine().setCanOfferLegacyImport(true);
    // The window must already have grown by 90 here, as no events are processed in between.
    EXPECT_EQ(window.size(), QSize(480, bar + 640));

    view->tabButton(1)->click();
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_TRUE(view->displaysTab()->isVisible());
    EXPECT_FALSE(view->generalTab()->isVisible());
    // The Displays tab is 40 lower than the General tab was just now, so this also shows the
    // window shrinking.
    EXPECT_EQ(window.size(), QSize(480, bar + 600));
    // Showing the Displays tab read the displays.
    EXPECT_EQ(view->displaysTab()->model()->displays().size(), 2);
}

// Writes pictures of the settings window for looking at, when
// LUNESSA_SCREENSHOT_DIR names a folder.
TEST_F(SettingsViewTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("LUNESSA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set LUNESSA_SCREENSHOT_DIR to write the pictures";
    QDir().mkpath(folder);

    SavedPreset preset = storedPreset(QStringLiteral("harbour.png"));
    preset.name = QStringLiteral("Harbour at Dusk");
    engine().setPresets({preset});
    settings->setBezelGap(24);
    DisplaySetupAssignments remembered;
    // The keys match the fixture's two displays, "16-100-1" and "16-101-2". The second entry has a
    // random id that no preset carries, so the picture also shows a row for a deleted wallpaper.
    remembered.entries = {{QStringLiteral("16-100-1+16-101-2"), QStringLiteral("Studio, Side 1"), preset.id},
                          {QStringLiteral("16-100-1"), QStringLiteral("Studio"), QUuid::createUuid()}};
    settings->setDisplaySetupAssignments(remembered);
    PortArrangements ports;
    PortArrangements::Entry entry;
    entry.key = QStringLiteral("DP 1|HDMI 2");
    entry.placements = {{QStringLiteral("Side 1"), {QStringLiteral("DisplayPort"), 1}, PortArrangements::Side::Right},
                        {QStringLiteral("Projector"), {QStringLiteral("HDMI"), 2}, PortArrangements::Side::Above}};
    ports.entries = {entry};
    settings->setPortArrangements(ports);

    SettingsHooks h = hooks();
    // The hooks hold this by reference, so it is declared before the window and outlives the view
    // that uses them.
    bool running = false;
    h.makeArrangementTest = [&running](DisplaysSettingsTab&) {
        // Starting the test only sets the flag, and the callback passed to the third hook is
        // dropped, so no result ever comes back.
        return ArrangementTestHooks{[&running] { running = true; }, [&running] { return running; },
                                    [](const std::function<void(bool)>&) {}};
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SettingsView(engine(), *updates, h);
    layout->addWidget(view);
    window.show();
    // Lets pending layout and painting finish before the window is grabbed, here and before each
    // later picture.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("settings-general.png"))));

    engine().setCanOfferLegacyImport(true);
    engine().setCanRemoveLegacyLibrary(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("settings-general-legacy.png"))));

    view->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("settings-displays.png"))));

    DisplaysSettingsModel* tab = view->displaysTab()->model();
    // Index 1 is the proposal matching the current 1250-point mode, so index 2 shows one that
    // would change something. It also has to be set before selectedOption() is dereferenced below.
    tab->setIndex(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("settings-displays-proposal.png"))));
    tab->matchWindowSizes(*tab->selectedOption());
    // Moves the test clock three seconds on, so the picture shows a countdown under way without
    // any waiting.
    clock.advance(std::chrono::milliseconds(3000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("settings-displays-countdown.png"))));
    // Puts the modes back, so the test does not end in the middle of a countdown.
    tab->revertModes();
}

} // namespace
