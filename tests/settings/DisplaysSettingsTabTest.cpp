/*
 * Checks that the tab's widgets and its model stay in step: tests move the slider, type into
 * fields and click buttons, then look at the model, the settings or the simulated displays, and
 * also the other way round. Showing, hiding and destroying the tab matter as much as clicks, since
 * they start the model's work or take a pending change back. Rows are rebuilt when the lists
 * change, so widgets are looked up again by name after such a step instead of being held.
 */
#include "SettingsTestFixture.h"

#include "settings/ArrangementTest.h"
#include "settings/DisplaysSettingsModel.h"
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

namespace {

// The tab's widgets, found by their object names; the logic is tested on
// DisplaysSettingsModel.
class DisplaysSettingsTabTest : public SettingsFixture {
protected:
    // Set by the start hook and never cleared here, so the arrangement test counts as running from
    // the first click on.
    bool testRunning = false;
    // Owned by the fixture so a test can destroy it midway, which is itself one of the ways a
    // pending change goes back.
    std::unique_ptr<DisplaysSettingsTab> tab;

    void makeTab(bool withArrangementTest = true)
    {
        // Left empty when no arrangement test is wanted; the tab must accept an empty function and
        // then keep its button disabled.
        std::function<ArrangementTestHooks(DisplaysSettingsTab&)> make;
        if (withArrangementTest) {
            make = [this](DisplaysSettingsTab&) {
                // The end handler is dropped, because the tests that use these hooks do not report
                // an end.
                return ArrangementTestHooks{[this] { testRunning = true; }, [this] { return testRunning; },
                                            [](const std::function<void(bool)>&) {}};
            };
        }
        tab = std::make_unique<DisplaysSettingsTab>(engine(), make);
        tab->resize(480, DisplaysSettingsTab::fixedHeight);
        // Being shown is what makes the tab's model appear and read the displays, so the rows
        // exist once this returns.
        tab->show();
    }

    // Rows taken down are deleted once control is back in the event loop.
    template <typename T = QWidget>
    T* child(const char* name)
    {
        // Without this, a lookup by name could return a widget from a row that has been replaced
        // but not deleted yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab->findChild<T*>(QString::fromLatin1(name));
    }
    template <typename T = QWidget>
    QList<T*> all(const char* name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab->findChildren<T*>(QString::fromLatin1(name));
    }
    // An index past the end gives a null row and would crash here, so a test makes sure of the
    // number of rows first.
    QStringList rowLines(int index) { return all<FormRow>("displayRow").value(index)->labelLines(); }
    std::optional<DisplayConfigureOption> lastTransactionCompletion()
    {
        return displayServices->transactions().last().completion;
    }

    static const QString defaultFooter;
};

const QString DisplaysSettingsTabTest::defaultFooter = QStringLiteral(
    "Lunessa picks a resolution for each display so a window keeps its size when you move it to another display. "
    "Only sharp resolutions are offered. If a display reports the wrong size, enter its diagonal.");

TEST_F(DisplaysSettingsTabTest, ListsTheDisplaysAndFollowsTheSlider)
{
    makeTab();
    auto* section = child<FormSection>("windowSizeSection");
    ASSERT_TRUE(section);
    EXPECT_EQ(section->header(), QStringLiteral("Window size"));
    EXPECT_EQ(section->footer(), defaultFooter);
    ASSERT_EQ(all<FormRow>("displayRow").size(), 2);
    EXPECT_EQ(rowLines(0), (QStringList{QStringLiteral("Studio"), QStringLiteral("Now 1250 × 625")}));
    EXPECT_EQ(child<NumberField>("diagonalField")->text(), QStringLiteral("22.0"));
    auto* slider = child<StepSlider>("sizeSlider");
    ASSERT_TRUE(slider);
    // Three proposals are positions 0 to 2, and the slider starts at 1 because that proposal
    // equals the current modes.
    EXPECT_EQ(slider->maximum(), 2);
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(child<QLabel>("spreadLabel")->text(), QStringLiteral("Windows are the same size on every display."));
    EXPECT_FALSE(child<CoolDarkButton>("matchButton")->isEnabled()) << "the proposal is what is set";

    // Changes the slider and not the model, so the position and the row text below prove that the
    // signal between them is connected.
    slider->setValue(0);
    EXPECT_EQ(tab->model()->index(), 0.0);
    EXPECT_EQ(rowLines(1)[1], QStringLiteral("Now 1250 × 625 → 1000 × 500"));
    EXPECT_TRUE(child<CoolDarkButton>("matchButton")->isEnabled());
}

TEST_F(DisplaysSettingsTabTest, FewerDisplaysOrProposalsShowLess)
{
    // Has to come before the tab is made, so that its first read already finds a single display.
    setDisplays(1);
    makeTab();
    auto* section = child<FormSection>("windowSizeSection");
    ASSERT_EQ(section->rowCount(), 1);
    auto* text = qobject_cast<QLabel*>(qobject_cast<FormRow*>(section->row(0))->content());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Connect a second display to match window sizes across displays."));
    EXPECT_EQ(section->footer(), defaultFooter);

    // Three displays connected, none with a mode that can be set (monitors of
    // X11 without modes): a second display is there already.
    setDisplays(3);
    // The displays are changed in place through their pointers, which tells nobody. That is why a
    // reload follows each such change in this test.
    for (auto* d : {displayServices->display(1), displayServices->display(2), displayServices->display(3)}) {
        d->currentMode.reset();
        d->modes.clear();
    }
    tab->model()->reloadDisplays();
    ASSERT_EQ(section->rowCount(), 1);
    text = qobject_cast<QLabel*>(qobject_cast<FormRow*>(section->row(0))->content());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Lunessa cannot change the resolutions of these displays, so it cannot match "
                                           "window sizes across them."));

    // Two displays that report no size: rows, but nothing to propose.
    setDisplays(2);
    // Without a physical size no window size can be compared, so the rows remain, where a diagonal
    // can be entered, but the slider and button go.
    for (auto* d : {displayServices->display(1), displayServices->display(2)})
        d->physicalSizeMM = QSizeF();
    tab->model()->reloadDisplays();
    EXPECT_EQ(section->rowCount(), 2);
    EXPECT_EQ(child("sizeSlider"), nullptr);
    EXPECT_EQ(child("matchButton"), nullptr);

    // One mode each: one proposal, so no slider but the spread text and the button.
    setDisplays(2);
    // With only the current mode left, the one proposal is what is already set. There is nothing
    // to slide to, and the button is present but disabled.
    for (auto* d : {displayServices->display(1), displayServices->display(2)})
        d->modes = {*d->currentMode};
    tab->model()->reloadDisplays();
    EXPECT_EQ(child("sizeSlider"), nullptr);
    ASSERT_TRUE(child("spreadLabel"));
    ASSERT_TRUE(child("matchButton"));
    EXPECT_FALSE(child("matchButton")->isEnabled());
}

TEST_F(DisplaysSettingsTabTest, TypedDiagonalsAreCommittedOnlyWhenTheyAreNumbers)
{
    makeTab();
    NumberField* field = all<NumberField>("diagonalField").value(1);
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("abc"));
    // Setting the text from code does not count as finishing an edit, so the signal is sent by
    // hand, as pressing Return or leaving the field would.
    Q_EMIT field->editingFinished();
    EXPECT_FALSE(settings->displayDiagonals().contains(displayKey(1)));
    // Looked up again because a commit may have replaced the rows, and the old pointer could then
    // be dangling.
    field = all<NumberField>("diagonalField").value(1);
    field->setText(QStringLiteral("30"));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(settings->displayDiagonals().value(displayKey(1)), 30.0);
    // The new row shows the stored 30 with one decimal, which also proves that the value went
    // through the settings and came back.
    EXPECT_EQ(all<NumberField>("diagonalField").value(1)->text(), QStringLiteral("30.0"));
}

// The field shows the diagonal rounded: leaving it untouched, or typing what it
// shows, stores no override and does not rebuild the rows.
TEST_F(DisplaysSettingsTabTest, LeavingADiagonalFieldUnchangedStoresNothing)
{
    makeTab();
    // Kept on purpose: finding the very same pointers after each round shows that no row was
    // rebuilt.
    const QList<NumberField*> fields = all<NumberField>("diagonalField");
    ASSERT_EQ(fields.size(), 2);
    // The empty string stands for leaving the text alone. The others are different spellings of
    // the 22.0 on show, including extra spaces and a second decimal.
    for (const char* typed : {"", "22", "22.0", " 22.00 "}) {
        for (NumberField* field : fields) {
            if (*typed)
                field->setText(QString::fromLatin1(typed));
            Q_EMIT field->editingFinished();
        }
        EXPECT_EQ(all<NumberField>("diagonalField"), fields) << typed;
        EXPECT_TRUE(settings->displayDiagonals().isEmpty()) << typed;
        // Not even an empty map may be written, so the key has to be absent from the defaults
        // altogether.
        EXPECT_FALSE(defaults->contains(QStringLiteral("displayDiagonals"))) << typed;
    }
    EXPECT_EQ(fields[0]->text(), QStringLiteral("22.0"));
}

TEST_F(DisplaysSettingsTabTest, ACountdownReplacesTheMatchButtonUntilKeepRevertOrHiding)
{
    makeTab();
    child<StepSlider>("sizeSlider")->setValue(2);
    click(child<CoolDarkButton>("matchButton"));
    ASSERT_TRUE(tab->model()->pending());
    // The slider is locked during the countdown so the selection cannot move away from the sizes
    // being asked about.
    EXPECT_FALSE(child("sizeSlider")->isEnabled());
    EXPECT_FALSE(child("matchButton")->isVisible());
    EXPECT_TRUE(child("keepButton")->isVisible());
    EXPECT_FALSE(child("checkArrangementButton")->isEnabled());
    EXPECT_EQ(child<QLabel>("countdownLabel")->text(), QStringLiteral("Keep these sizes? Lunessa goes back in 15 s."));
    clock.advance(1000ms);
    EXPECT_EQ(child<QLabel>("countdownLabel")->text(), QStringLiteral("Keep these sizes? Lunessa goes back in 14 s."));

    click(child<CoolDarkButton>("revertButton"));
    EXPECT_FALSE(tab->model()->pending());
    EXPECT_TRUE(child("matchButton")->isVisible());
    EXPECT_TRUE(child("sizeSlider")->isEnabled());
    EXPECT_TRUE(child("checkArrangementButton")->isEnabled());

    // Position 0 is kept this time, which makes mode 101 the state that the two later ways out
    // have to return to.
    child<StepSlider>("sizeSlider")->setValue(0);
    click(child<CoolDarkButton>("matchButton"));
    click(child<CoolDarkButton>("keepButton"));
    EXPECT_FALSE(tab->model()->pending());
    EXPECT_EQ(lastTransactionCompletion(), DisplayConfigureOption::Permanently);

    child<StepSlider>("sizeSlider")->setValue(2);
    click(child<CoolDarkButton>("matchButton"));
    // Hiding must end the change at once, because the question and its buttons can no longer be
    // seen.
    tab->hide();
    EXPECT_FALSE(tab->model()->pending()) << "leaving the tab goes back";
    tab->show();
    child<StepSlider>("sizeSlider")->setValue(1);
    click(child<CoolDarkButton>("matchButton"));
    tab.reset();
    // Position 1 had set mode 102 on this display. The expected 101 is the mode kept earlier, not
    // the 102 the test began with.
    EXPECT_EQ(displayServices->display(1)->currentMode->modeID, 101) << "closing goes back";
}

TEST_F(DisplaysSettingsTabTest, CheckArrangementStartsTheTestOnce)
{
    makeTab();
    EXPECT_EQ(child<FormSection>("arrangementSection")->footer(),
              QStringLiteral("Shows a test pattern on every display. Line it up across the gaps with the arrow keys "
                             "and Lunessa saves the arrangement, with no trip to the system's display settings."));
    click(child<CoolDarkButton>("checkArrangementButton"));
    EXPECT_TRUE(testRunning);
    EXPECT_FALSE(child("checkArrangementButton")->isEnabled()) << "no second start while it runs";

    // Destroyed first because makeTab builds the new tab before it lets go of the old one, and two
    // tabs would otherwise be alive on the same engine for a moment.
    tab.reset();
    makeTab(false);
    EXPECT_FALSE(child("checkArrangementButton")->isEnabled());
}

TEST_F(DisplaysSettingsTabTest, PortRowsListPlacementsAndForgetRemovesOneLayout)
{
    makeTab();
    EXPECT_EQ(child<FormSection>("portsSection")->rowCount(), 1) << "only the toggle";
    EXPECT_EQ(child<FormSection>("portsSection")->header(), QStringLiteral("Ports"));

    auto placement = [](const char* name, const char* type, qint64 number, PortArrangements::Side side) {
        return PortArrangements::Placement{QString::fromLatin1(name), {QString::fromLatin1(type), number}, side};
    };
    PortArrangements arrangements;
    PortArrangements::Entry first{QStringLiteral("A"), {}, {placement("Side", "USB-C", 12, PortArrangements::Side::Right),
                                                           placement("Beamer", "HDMI", 1234, PortArrangements::Side::Above)}};
    // A layout without placements still gets a row, with no text lines, so that it can be
    // forgotten too.
    PortArrangements::Entry empty{QStringLiteral("B"), {}, {}};
    PortArrangements::Entry last{QStringLiteral("C"), {}, {placement("Old", "DisplayPort", 2, PortArrangements::Side::Left),
                                                          placement("Low", "DVI", 1, PortArrangements::Side::Below)}};
    arrangements.entries = {first, empty, last};
    // Set while the tab is already open, so the rows below appear only if the tab follows changes
    // of the settings.
    settings->setPortArrangements(arrangements);

    const QList<FormRow*> rows = all<FormRow>("portArrangementRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->labelLines(), (QStringList{QStringLiteral("Side on USB-C 12, right"),
                                                  QStringLiteral("Beamer on HDMI 1234, above")}));
    EXPECT_TRUE(rows[1]->labelLines().isEmpty());
    EXPECT_EQ(rows[2]->labelLines(), (QStringList{QStringLiteral("Old on DisplayPort 2, left"),
                                                  QStringLiteral("Low on DVI 1, below")}));

    // Turning arrangement by port off keeps the list, and Forget still works.
    child<SwitchToggle>("arrangeByPortToggle")->click();
    EXPECT_FALSE(settings->arrangesDisplaysByPort());
    EXPECT_FALSE(defaults->boolean(QStringLiteral("arrangesDisplaysByPort")));
    EXPECT_EQ(all<FormRow>("portArrangementRow").size(), 3);

    QSignalSpy changes(settings.get(), &AppSettings::portArrangementsChanged);
    // Row 1 is the layout without placements, B. Once it has gone, row 1 is C, whose first line is
    // the one about DisplayPort 2, and the single signal shows that the list was saved once.
    click(qobject_cast<QAbstractButton*>(all<FormRow>("portArrangementRow")[1]->content()));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(all<FormRow>("portArrangementRow").size(), 2);
    EXPECT_EQ(all<FormRow>("portArrangementRow")[1]->labelLines()[0], QStringLiteral("Old on DisplayPort 2, left"));
}

TEST_F(DisplaysSettingsTabTest, TheApplicationsArrangementTestRunsFromTheTab)
{
    // Takes the hooks the application itself uses in place of the fixture's, so the real
    // ArrangementTest is connected to the tab.
    tab = std::make_unique<DisplaysSettingsTab>(engine(), SettingsHooks::standard().makeArrangementTest);
    tab->show();
    // Found by type, as a child of the tab, which therefore also destroys it.
    auto* test = tab->findChild<ArrangementTest*>();
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->onFinish()) << "installed when the tab appeared";
    click(child<CoolDarkButton>("checkArrangementButton"));
    EXPECT_TRUE(test->isRunning());
    EXPECT_FALSE(child("checkArrangementButton")->isEnabled());

    // Changed while the test runs, so that the width of 1000 at the end can only come from the
    // reload.
    displayServices->display(2)->currentMode = displayServices->display(2)->modes[0];
    // Passing false means no new arrangement was kept; the lists are read again all the same.
    test->finish(false);
    EXPECT_FALSE(test->isRunning());
    EXPECT_TRUE(child("checkArrangementButton")->isEnabled());
    EXPECT_EQ(tab->model()->displays()[1].current.width, 1000) << "the end of the test reloads the lists";
}

} // namespace
