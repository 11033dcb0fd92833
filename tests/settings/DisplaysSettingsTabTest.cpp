#include "SettingsTestFixture.h"

#include "settings/ArrangementTest.h"
#include "settings/DisplaysSettingsTab.h"
#include "settings/FormRow.h"
#include "settings/FormSection.h"
#include "settings/NumberField.h"
#include "settings/StepSlider.h"
#include "settings/SwitchToggle.h"
#include "ui/CoolDarkButton.h"

#include <QSignalSpy>

using namespace lunessa;
using namespace lunessa::testing;
using namespace std::chrono_literals;
using Transaction = SimulatedDisplayServices::Transaction;

namespace {

class DisplaysSettingsTabTest : public SettingsFixture {
protected:
    bool testRunning = false;
    int testStarts = 0;
    std::function<void(bool)> onFinish;

    std::unique_ptr<DisplaysSettingsTab> makeTab(bool withArrangementTest = true)
    {
        std::function<ArrangementTestHooks(DisplaysSettingsTab&)> make;
        if (withArrangementTest) {
            make = [this](DisplaysSettingsTab&) {
                return ArrangementTestHooks{[this] {
                                                ++testStarts;
                                                testRunning = true;
                                            },
                                            [this] { return testRunning; },
                                            [this](std::function<void(bool)> f) { onFinish = std::move(f); }};
            };
        }
        auto tab = std::make_unique<DisplaysSettingsTab>(engine(), make);
        tab->resize(480, DisplaysSettingsTab::fixedHeight);
        tab->show();
        return tab;
    }

    // The modes the simulated displays have now, by display.
    QMap<quint32, qint32> currentModeIDs()
    {
        QMap<quint32, qint32> ids;
        for (const auto& d : displayServices->displays())
            ids.insert(d.id, d.currentMode ? d.currentMode->modeID : 0);
        return ids;
    }

    Transaction lastTransaction() { return displayServices->transactions().last(); }

    static QStringList labelTexts(FormRow* row) { return row->labelLines(); }

    static const QString defaultFooter;
};

const QString DisplaysSettingsTabTest::defaultFooter = QStringLiteral(
    "Lunessa picks a resolution for each display so a window keeps its size when you move it to another display. "
    "Only sharp resolutions are offered. If a display reports the wrong size, enter its diagonal.");

TEST_F(DisplaysSettingsTabTest, ListsTheDisplaysWithTheirModesAndTheProposals)
{
    auto tab = makeTab();
    ASSERT_EQ(tab->displays().size(), 2);
    ASSERT_EQ(tab->options().size(), 3);
    EXPECT_EQ(tab->index(), 1.0) << "the proposal that matches the current modes";
    EXPECT_EQ(tab->windowSizeSection()->header(), QStringLiteral("Window size"));
    EXPECT_EQ(tab->windowSizeSection()->footer(), defaultFooter);
    ASSERT_EQ(tab->displayRows().size(), 2);
    EXPECT_EQ(labelTexts(tab->displayRows()[0]), (QStringList{QStringLiteral("Studio"), QStringLiteral("Now 1250 × 625")}));
    EXPECT_EQ(tab->diagonalFields()[0]->text(), QStringLiteral("22.0"));
    ASSERT_TRUE(tab->slider());
    EXPECT_EQ(tab->slider()->maximum(), 2);
    EXPECT_EQ(tab->slider()->value(), 1);
    EXPECT_EQ(tab->spreadLabel()->text(), QStringLiteral("Windows are the same size on every display."));
    EXPECT_FALSE(tab->matchButton()->isEnabled()) << "the proposal is what is set";

    // Position 0 is the largest windows; the rows show where a proposal goes.
    tab->slider()->setValue(0);
    EXPECT_EQ(tab->index(), 0.0);
    EXPECT_EQ(tab->selectedOption()->modes.value(1).width, 1000);
    EXPECT_EQ(labelTexts(tab->displayRows()[1])[1], QStringLiteral("Now 1250 × 625 → 1000 × 500"));
    EXPECT_TRUE(tab->matchButton()->isEnabled());

    // The position rounds halves away from zero and is kept within the list.
    for (const auto& [index, width] : {std::pair{1.5, 1600}, {1.49, 1250}, {-3.0, 1000}, {7.0, 1600}}) {
        tab->setIndex(index);
        EXPECT_EQ(tab->selectedOption()->modes.value(2).width, width) << index;
    }
}

TEST_F(DisplaysSettingsTabTest, FewerDisplaysOrProposalsShowLess)
{
    setDisplays(1);
    auto tab = makeTab();
    ASSERT_EQ(tab->windowSizeSection()->rowCount(), 1);
    auto* text = qobject_cast<QLabel*>(qobject_cast<FormRow*>(tab->windowSizeSection()->row(0))->content());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Connect a second display to match window sizes across displays."));
    EXPECT_EQ(tab->windowSizeSection()->footer(), defaultFooter);

    // Two displays that report no size: rows, but nothing to propose.
    setDisplays(2);
    for (auto* d : {displayServices->display(1), displayServices->display(2)})
        d->physicalSizeMM = QSizeF();
    tab->reloadDisplays();
    EXPECT_EQ(tab->windowSizeSection()->rowCount(), 2);
    EXPECT_EQ(tab->slider(), nullptr);
    EXPECT_EQ(tab->matchButton(), nullptr);

    // One mode each: one proposal, so no slider but the spread text and the button.
    setDisplays(2);
    for (auto* d : {displayServices->display(1), displayServices->display(2)})
        d->modes = {*d->currentMode};
    tab->reloadDisplays();
    ASSERT_EQ(tab->options().size(), 1);
    EXPECT_EQ(tab->slider(), nullptr);
    ASSERT_TRUE(tab->spreadLabel());
    ASSERT_TRUE(tab->matchButton());
    EXPECT_FALSE(tab->matchButton()->isEnabled());
}

TEST_F(DisplaysSettingsTabTest, DiagonalOverridesAreKeptWithinBoundsAndDroppedWhenReported)
{
    auto tab = makeTab();
    const ScalingDisplay studio = tab->displays()[0];
    const QString key = displayKey(0);
    ASSERT_EQ(studio.key, key);

    for (double refused : {4.9, 120.1, std::nan("")}) {
        tab->setDiagonal(refused, studio);
        EXPECT_TRUE(settings->displayDiagonals().isEmpty()) << refused;
    }
    tab->setDiagonal(5, studio);
    EXPECT_EQ(settings->displayDiagonals().value(key), 5.0);
    tab->setDiagonal(120, studio);
    EXPECT_EQ(settings->displayDiagonals().value(key), 120.0);
    EXPECT_TRUE(defaults->contains(QStringLiteral("displayDiagonals")));
    EXPECT_EQ(tab->diagonalFields()[0]->text(), QStringLiteral("120.0"));

    // 27 inches at 2:1 makes the panel wider: the proposals follow.
    tab->setDiagonal(27.04, studio);
    EXPECT_EQ(settings->displayDiagonals().value(key), 27.04) << "stored as entered, not rounded";
    EXPECT_EQ(tab->diagonalFields()[0]->text(), QStringLiteral("27.0"));

    // Within 0.05 of what the display reports (22.01): the override goes.
    tab->setDiagonal(22.05, studio);
    EXPECT_FALSE(settings->displayDiagonals().contains(key));
    EXPECT_EQ(tab->diagonalFields()[0]->text(), QStringLiteral("22.0"));

    // A display the plain read does not list always gets its value.
    ScalingDisplay stranger = studio;
    stranger.key = QStringLiteral("9-9-9");
    tab->setDiagonal(0.01 + 5, stranger);
    EXPECT_EQ(settings->displayDiagonals().value(QStringLiteral("9-9-9")), 5.01);

    // Typed into the field: text that is no number changes nothing.
    NumberField* field = tab->diagonalFields()[1];
    field->setText(QStringLiteral("abc"));
    Q_EMIT field->editingFinished();
    EXPECT_FALSE(settings->displayDiagonals().contains(displayKey(1)));
    field = tab->diagonalFields()[1];
    field->setText(QStringLiteral("30"));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(settings->displayDiagonals().value(displayKey(1)), 30.0);
    EXPECT_EQ(tab->diagonalFields()[1]->text(), QStringLiteral("30.0"));
}

// The field shows the diagonal rounded: leaving it untouched, or typing what it
// shows, stores no override and does not rebuild the rows.
TEST_F(DisplaysSettingsTabTest, LeavingADiagonalFieldUnchangedStoresNothing)
{
    auto tab = makeTab();
    const QList<NumberField*> fields = tab->diagonalFields();
    ASSERT_EQ(fields.size(), 2);
    for (const char* typed : {"", "22", "22.0", " 22.00 "}) {
        for (NumberField* field : fields) {
            if (*typed)
                field->setText(QString::fromLatin1(typed));
            Q_EMIT field->editingFinished();
        }
        EXPECT_EQ(tab->diagonalFields(), fields) << typed;
        EXPECT_TRUE(settings->displayDiagonals().isEmpty()) << typed;
        EXPECT_FALSE(defaults->contains(QStringLiteral("displayDiagonals"))) << typed;
    }
    EXPECT_EQ(fields[0]->text(), QStringLiteral("22.0"));
}

TEST_F(DisplaysSettingsTabTest, MatchCountsFifteenDownThenGoesBack)
{
    auto tab = makeTab();
    tab->setIndex(2);
    click(tab->matchButton());
    ASSERT_TRUE(tab->pending());
    EXPECT_EQ(tab->pending()->secondsLeft, 15);
    EXPECT_EQ(lastTransaction().completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 103}, {2, 203}}));
    EXPECT_EQ(tab->pending()->previous.value(1).modeID, 102);
    EXPECT_FALSE(tab->slider()->isEnabled());
    EXPECT_FALSE(tab->matchButton()->isVisible());
    EXPECT_TRUE(tab->keepButton()->isVisible());
    EXPECT_FALSE(tab->checkArrangementButton()->isEnabled());

    QStringList shown{tab->countdownLabel()->text()};
    for (int second = 1; second < 15; ++second) {
        clock.advance(1000ms);
        shown.append(tab->countdownLabel()->text());
    }
    EXPECT_EQ(shown.first(), QStringLiteral("Keep these sizes? Lunessa goes back in 15 s."));
    EXPECT_EQ(shown.last(), QStringLiteral("Keep these sizes? Lunessa goes back in 1 s."));
    EXPECT_EQ(shown.size(), 15);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 103}, {2, 203}}));

    const int before = int(displayServices->transactions().size());
    clock.advance(1000ms);
    EXPECT_FALSE(tab->pending());
    EXPECT_EQ(displayServices->transactions().size(), before + 1);
    EXPECT_EQ(lastTransaction().completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));
    // The lists were read again: the slider stands at the modes now set.
    EXPECT_EQ(tab->index(), 1.0);
    EXPECT_TRUE(tab->matchButton()->isVisible());
    EXPECT_TRUE(tab->slider()->isEnabled());
    EXPECT_TRUE(tab->checkArrangementButton()->isEnabled());
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(DisplaysSettingsTabTest, KeepMakesTheModesPermanentAndReappliesASecondLater)
{
    auto tab = makeTab();
    tab->setIndex(0);
    click(tab->matchButton());
    clock.advance(3000ms);
    QSignalSpy refreshed(&engine(), &WallpaperManager::connectedScreensChanged);
    click(tab->keepButton());
    EXPECT_FALSE(tab->pending());
    EXPECT_EQ(lastTransaction().completion, DisplayConfigureOption::Permanently);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 101}, {2, 201}}));
    EXPECT_EQ(tab->index(), 0.0);

    // The countdown is over: fifteen seconds later nothing goes back.
    clock.advance(999ms);
    EXPECT_EQ(refreshed.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(refreshed.count(), 1) << "the engine refreshes (and re-applies) one second after Keep";
    clock.advance(20000ms);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 101}, {2, 201}}));
}

TEST_F(DisplaysSettingsTabTest, RevertLeavingAndClosingAllGoBack)
{
    auto tab = makeTab();
    tab->setIndex(2);
    click(tab->matchButton());
    click(tab->revertButton());
    EXPECT_FALSE(tab->pending());
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));

    tab->setIndex(2);
    click(tab->matchButton());
    tab->hide();
    EXPECT_FALSE(tab->pending());
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));

    tab->show();
    tab->setIndex(2);
    click(tab->matchButton());
    tab.reset();
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));
    clock.advance(20000ms); // the cancelled countdown touches nothing
}

TEST_F(DisplaysSettingsTabTest, ScreenChangesWaitUntilTheChangeEnds)
{
    auto tab = makeTab();
    tab->setIndex(2);
    click(tab->matchButton());
    screens->setScreens(smallScreens()); // a screen-parameters change
    EXPECT_EQ(tab->displays()[0].current.width, 1250) << "the rows keep what they showed";
    EXPECT_EQ(labelTexts(tab->displayRows()[0])[1], QStringLiteral("Now 1250 × 625 → 1600 × 800"));
    click(tab->revertButton());
    displayServices->display(1)->currentMode = displayServices->display(1)->modes[0];
    screens->setScreens(smallScreens());
    EXPECT_EQ(tab->displays()[0].current.width, 1000);
}

TEST_F(DisplaysSettingsTabTest, RefusedMatchShowsWhyAndStartsNoCountdown)
{
    auto tab = makeTab();
    tab->setIndex(2);
    displayServices->setModeError(2, kDisplayErrorIllegalArgument);
    click(tab->matchButton());
    EXPECT_FALSE(tab->pending());
    EXPECT_EQ(clock.sleeperCount(), 0);
    const QString refusal = QStringLiteral("The display system did not accept these resolutions. Nothing was changed.");
    EXPECT_EQ(tab->windowSizeSection()->footer(), refusal);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));
    EXPECT_EQ(tab->index(), 2.0) << "the lists were not read again";

    // The text stays through later refusals and goes with the next accepted match.
    click(tab->matchButton());
    EXPECT_EQ(tab->windowSizeSection()->footer(), refusal);
    displayServices->setModeError(2, kDisplayErrorNone);
    click(tab->matchButton());
    ASSERT_TRUE(tab->pending());
    EXPECT_EQ(tab->windowSizeSection()->footer(), defaultFooter);
    click(tab->revertButton());
}

TEST_F(DisplaysSettingsTabTest, KeepAndRevertSetOnlyDisplaysStillThereAndReportFailures)
{
    auto tab = makeTab();
    tab->setIndex(2);
    click(tab->matchButton());
    // The second display goes while the change waits.
    displayServices->setDisplays({displayServices->displays()[0]});
    click(tab->keepButton());
    EXPECT_EQ(lastTransaction().result, kDisplayErrorNone);
    EXPECT_EQ(lastTransaction().modes, (QList<QPair<DisplayID, qint32>>{{1, 103}}));
    EXPECT_EQ(tab->windowSizeSection()->footer(), defaultFooter);

    // A keep the system refuses is not passed over in silence.
    setDisplays(2);
    tab->reloadDisplays();
    tab->setIndex(0);
    click(tab->matchButton());
    displayServices->setCompleteError(kDisplayErrorCannotComplete);
    click(tab->keepButton());
    EXPECT_EQ(tab->windowSizeSection()->footer(),
              QStringLiteral("The display system did not keep these resolutions for later sessions."));

    // Nor is a refused revert.
    displayServices->setCompleteError(kDisplayErrorNone);
    tab->setIndex(2);
    click(tab->matchButton());
    displayServices->setCompleteError(kDisplayErrorCannotComplete);
    click(tab->revertButton());
    EXPECT_FALSE(tab->pending());
    EXPECT_EQ(tab->windowSizeSection()->footer(),
              QStringLiteral("The display system did not go back to the earlier resolutions."));
    displayServices->setCompleteError(kDisplayErrorNone);
}

TEST_F(DisplaysSettingsTabTest, ArrangementTestStartsFromTheTabAndItsEndReloads)
{
    auto tab = makeTab();
    EXPECT_EQ(tab->arrangementSection()->footer(),
              QStringLiteral("Shows a test pattern on every display. Line it up across the gaps with the arrow keys "
                             "and Lunessa saves the arrangement, with no trip to the system's display settings."));
    ASSERT_TRUE(onFinish) << "the tab installs its handler when it appears";
    click(tab->checkArrangementButton());
    EXPECT_EQ(testStarts, 1);
    EXPECT_FALSE(tab->checkArrangementButton()->isEnabled()) << "no second start while it runs";

    // The test moved a display and kept it: reload at once, re-apply a second later.
    QSignalSpy refreshed(&engine(), &WallpaperManager::connectedScreensChanged);
    displayServices->display(2)->currentMode = displayServices->display(2)->modes[2];
    testRunning = false;
    onFinish(true);
    EXPECT_EQ(tab->displays()[1].current.width, 1600);
    EXPECT_TRUE(tab->checkArrangementButton()->isEnabled());
    EXPECT_EQ(refreshed.count(), 0);
    clock.advance(1000ms);
    EXPECT_EQ(refreshed.count(), 1);

    // Cancelled or unchanged: only the reload.
    displayServices->display(2)->currentMode = displayServices->display(2)->modes[1];
    onFinish(false);
    EXPECT_EQ(tab->displays()[1].current.width, 1250);
    clock.advance(2000ms);
    EXPECT_EQ(refreshed.count(), 1);

    // Without an arrangement test the button stays disabled.
    auto bare = makeTab(false);
    EXPECT_FALSE(bare->checkArrangementButton()->isEnabled());
}

TEST_F(DisplaysSettingsTabTest, PortRowsListPlacementsAndForgetRemovesOneLayout)
{
    auto tab = makeTab();
    EXPECT_EQ(tab->portsSection()->rowCount(), 1) << "only the toggle";
    EXPECT_EQ(tab->portsSection()->header(), QStringLiteral("Ports"));

    auto placement = [](const char* name, const char* type, qint64 number, PortArrangements::Side side) {
        return PortArrangements::Placement{QString::fromLatin1(name), {QString::fromLatin1(type), number}, side};
    };
    PortArrangements arrangements;
    PortArrangements::Entry first{QStringLiteral("A"), {}, {placement("Side", "USB-C", 12, PortArrangements::Side::Right),
                                                           placement("Beamer", "HDMI", 1234, PortArrangements::Side::Above)}};
    PortArrangements::Entry empty{QStringLiteral("B"), {}, {}};
    PortArrangements::Entry last{QStringLiteral("C"), {}, {placement("Old", "DisplayPort", 2, PortArrangements::Side::Left),
                                                          placement("Low", "DVI", 1, PortArrangements::Side::Below)}};
    arrangements.entries = {first, empty, last};
    settings->setPortArrangements(arrangements);

    const QList<FormRow*> rows = tab->portArrangementRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->labelLines(), (QStringList{QStringLiteral("Side on USB-C 12, right"),
                                                  QStringLiteral("Beamer on HDMI 1234, above")}));
    EXPECT_TRUE(rows[1]->labelLines().isEmpty());
    EXPECT_EQ(rows[2]->labelLines(), (QStringList{QStringLiteral("Old on DisplayPort 2, left"),
                                                  QStringLiteral("Low on DVI 1, below")}));

    // Turning arrangement by port off keeps the list, and Forget still works.
    tab->arrangeByPortToggle()->click();
    EXPECT_FALSE(settings->arrangesDisplaysByPort());
    EXPECT_FALSE(defaults->boolean(QStringLiteral("arrangesDisplaysByPort")));
    EXPECT_EQ(tab->portArrangementRows().size(), 3);

    QSignalSpy changes(settings.get(), &AppSettings::portArrangementsChanged);
    click(qobject_cast<QAbstractButton*>(tab->portArrangementRows()[1]->content()));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(tab->portArrangementRows().size(), 2);
    EXPECT_EQ(tab->portArrangementRows()[1]->labelLines()[0], QStringLiteral("Old on DisplayPort 2, left"));
    const auto stored = PortArrangements::fromJsonData(
        defaults->object(QStringLiteral("portArrangements"))->toData().value_or(QByteArray()));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->entries.size(), 2);
    EXPECT_EQ(stored->entries[0].key, QStringLiteral("A"));
    EXPECT_EQ(stored->entries[1].key, QStringLiteral("C"));
}

} // namespace

namespace {

TEST_F(DisplaysSettingsTabTest, TheApplicationsArrangementTestRunsFromTheTab)
{
    auto tab = std::make_unique<DisplaysSettingsTab>(engine(), SettingsHooks::standard().makeArrangementTest);
    tab->show();
    auto* test = tab->findChild<ArrangementTest*>();
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->onFinish()) << "installed when the tab appeared";
    click(tab->checkArrangementButton());
    EXPECT_TRUE(test->isRunning());
    EXPECT_FALSE(tab->checkArrangementButton()->isEnabled());

    displayServices->display(2)->currentMode = displayServices->display(2)->modes[0];
    test->finish(false);
    EXPECT_FALSE(test->isRunning());
    EXPECT_TRUE(tab->checkArrangementButton()->isEnabled());
    EXPECT_EQ(tab->displays()[1].current.width, 1000) << "the end of the test reloads the lists";
}

} // namespace
