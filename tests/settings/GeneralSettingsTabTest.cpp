/*
 * Tests the whole General tab against an engine: the gap field, the height that follows the legacy
 * rows, and the import and removal of an earlier library. The folder panels are replaced by hooks
 * that answer from importChoice and removalChoice, so a test sets the answer, clicks, and then
 * watches the tab, the engine and the simulated workspace. Import and removal finish later, so the
 * tests spin the event loop until a visible sign of the end, while toast times run on the test
 * clock. A test that needs an earlier library writes it before making the tab.
 */
#include "SettingsTestFixture.h"

#include "settings/AppSection.h"
#include "settings/DisplaySetupsSection.h"
#include "settings/FormRow.h"
#include "settings/FormSection.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/NumberField.h"
#include "ui/ConfirmationSheet.h"
#include "settings/SettingsForm.h"
#include "settings/StepperButtons.h"
#include "ui/BusyIndicator.h"
#include "ui/CoolDarkButton.h"

#include "model/LegacyDataMigration.h"
#include "platform/formats/Uuid.h"

#include <QMessageBox>
#include <QSignalSpy>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class GeneralSettingsTabTest : public SettingsFixture {
protected:
    std::unique_ptr<Updates> updates = makeUpdates();
    // No value stands for a cancelled panel. The hooks read both choices when they are called, so
    // a test can change them after the tab is made.
    std::optional<QString> importChoice;
    std::optional<QString> removalChoice;
    // Counts the panels opened, which tells a cancelled panel apart from a click that never asked.
    int importPanels = 0;
    int removalPanels = 0;

    QString legacyFolder() const { return dir.filePath(QStringLiteral("earlier")); }

    // The lambdas capture the fixture, so a tab made with them must not outlive it.
    SettingsHooks hooks()
    {
        SettingsHooks h;
        h.chooseLegacyImportFolder = [this](const QString&, QWidget*) {
            ++importPanels;
            return importChoice;
        };
        h.chooseLegacyRemovalFolder = [this](const QString&, const std::function<bool(const QString&)>& accepts,
                                             QWidget*) -> std::optional<QString> {
            ++removalPanels;
            // Runs the check the tab passed in, so a refused folder comes back just like a
            // cancelled panel. Without this call every folder would reach the confirmation.
            if (!removalChoice || !accepts(*removalChoice))
                return std::nullopt;
            return removalChoice;
        };
        h.loginItem = loginItem();
        return h;
    }

    std::unique_ptr<GeneralSettingsTab> makeTab()
    {
        auto tab = std::make_unique<GeneralSettingsTab>(engine(), *updates, hooks());
        tab->resize(480, tab->minimumHeight());
        return tab;
    }

    // An earlier library with one wallpaper, where the engine looks for it.
    void writeEarlierLibrary()
    {
        QDir().mkpath(legacyFolder());
        SavedPreset earlier;
        earlier.id = newUuid();
        earlier.name = QStringLiteral("Earlier");
        earlier.imageFilename = QStringLiteral("earlier.png");
        // A failed assert leaves only this helper, not the test that called it.
        ASSERT_TRUE(solidImage(Qt::magenta).save(QDir(legacyFolder()).filePath(earlier.imageFilename)));
        PresetStore(legacyFolder()).save({earlier});
        // Wraps the earlier hook instead of replacing it, because that one installs the simulated
        // display services. It runs first, so the legacy lookup set here wins. SetUp always
        // assigns a hook, so previous is never empty.
        adjustServices = [this, previous = adjustServices](WallpaperManager::Services& s) {
            previous(s);
            s.findLegacyLibrary = [this] { return std::optional<QString>(legacyFolder()); };
        };
    }

    // Finds a button by its visible text, so the tests also pin the labels. A miss records a
    // failure and returns null, which click() then reports as well.
    static QAbstractButton* dialogButton(ConfirmationSheet* dialog, const QString& text)
    {
        for (QAbstractButton* button : {dialog->cancelButton(), dialog->actionButton()}) {
            if (static_cast<QAbstractButton*>(button)->text() == text)
                return button;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    // Selects the old text first so that typing replaces it: with "1000" in the field, "-20" would
    // otherwise be added to it. Return commits the value.
    static void commit(NumberField* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(GeneralSettingsTabTest, GapIsClampedAndEveryLaterChangeRefreshesTheScreensOnce)
{
    auto tab = makeTab();
    // Attached before show(), so a refresh caused by opening the tab would be counted.
    QSignalSpy refreshes(&engine(), &WallpaperManager::connectedScreensChanged);
    tab->show();
    EXPECT_EQ(refreshes.count(), 0) << "opening the tab refreshes nothing";
    EXPECT_EQ(tab->gapField()->text(), QStringLiteral("0"));

    struct Case {
        const char* typed;
        double stored;
    };
    // The cases build on each other and their order matters: "twelve" expects 12 only because the
    // case before it stored 12.
    for (const Case& c : {Case{"2500", 1000}, Case{"-20", 0}, Case{"12", 12}, Case{"twelve", 12}}) {
        SCOPED_TRACE(c.typed);
        commit(tab->gapField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(settings->bezelGap(), c.stored);
        // Formatted through the locale, so 1000 is expected with a group separator where the
        // locale uses one.
        EXPECT_EQ(tab->gapField()->text(), QLocale().toString(c.stored, 'f', 0));
        EXPECT_EQ(defaults->number(QStringLiteral("bezelGap")), c.stored);
    }
    // 0 -> 1000 -> 0 -> 12, one refresh each; the unparsable text changed nothing.
    EXPECT_EQ(refreshes.count(), 3);

    // The stepper stops at the bounds.
    settings->setBezelGap(999);
    // From 999 the first step can reach 1000 and the second must not pass it; the steps down from
    // 1 do the same at 0.
    Q_EMIT tab->gapStepper()->stepUp();
    Q_EMIT tab->gapStepper()->stepUp();
    EXPECT_EQ(settings->bezelGap(), 1000);
    settings->setBezelGap(1);
    Q_EMIT tab->gapStepper()->stepDown();
    Q_EMIT tab->gapStepper()->stepDown();
    EXPECT_EQ(settings->bezelGap(), 0);
    EXPECT_EQ(tab->gapField()->text(), QStringLiteral("0"));

    // A change made elsewhere counts too, but not while the tab is hidden.
    refreshes.clear();
    settings->setBezelGap(40);
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(tab->gapField()->text(), QStringLiteral("40"));
    tab->hide();
    settings->setBezelGap(41);
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(GeneralSettingsTabTest, LegacySectionRowsAndHeightFollowTheEngineFlags)
{
    auto tab = makeTab();
    tab->show();
    struct Case {
        bool offer;
        bool remove;
        int sections;
        int height;
    };
    // Either flag adds one section and takes the height from 550 to 640, and both together add no
    // more. The last case repeats the first to show that the tab shrinks again.
    for (const Case& c : {Case{false, false, 3, 550}, Case{true, false, 4, 640}, Case{false, true, 4, 640},
                          Case{true, true, 4, 640}, Case{false, false, 3, 550}}) {
        SCOPED_TRACE(::testing::Message() << c.offer << c.remove);
        engine().setCanOfferLegacyImport(c.offer);
        engine().setCanRemoveLegacyLibrary(c.remove);
        EXPECT_EQ(tab->form()->visibleSections().size(), c.sections);
        EXPECT_EQ(tab->height(), c.height);
        EXPECT_EQ(tab->importRow()->isVisible(), c.offer);
        EXPECT_EQ(tab->removeRow()->isVisible(), c.remove);
    }
    // The last case left both flags off, so these are the three permanent sections in their order.
    const QList<FormSection*> sections = tab->form()->visibleSections();
    EXPECT_EQ(sections[0]->header(), QStringLiteral("Displays"));
    EXPECT_EQ(sections[1]->header(), QStringLiteral("App"));
    EXPECT_EQ(sections[2]->header(), QStringLiteral("Display setups"));
}

TEST_F(GeneralSettingsTabTest, ImportShowsProgressThenTheCountAndTheRowsFollowTheFlags)
{
    writeEarlierLibrary();
    auto tab = makeTab();
    tab->show();
    // Has the engine work out its flags from the library on disk, where other tests set them by
    // hand.
    engine().refreshLegacyState();
    ASSERT_TRUE(engine().canOfferLegacyImport());
    EXPECT_TRUE(tab->importRow()->isVisible());

    // A cancelled panel changes nothing.
    click(tab->importButton());
    EXPECT_EQ(importPanels, 1);
    EXPECT_FALSE(tab->isImporting());
    EXPECT_TRUE(tab->importButton()->isVisible());
    EXPECT_FALSE(tab->importProgress()->isVisible());

    importChoice = legacyFolder();
    click(tab->importButton());
    EXPECT_TRUE(tab->isImporting());
    EXPECT_FALSE(tab->importButton()->isVisible());
    EXPECT_TRUE(tab->importProgress()->isVisible());
    // The panel count stays at 2, so the call returned before it asked for a folder.
    tab->importFromEarlierVersion(); // no second import while one runs
    EXPECT_EQ(importPanels, 2);

    ASSERT_TRUE(spinUntil([&] { return !tab->isImporting(); }));
    EXPECT_EQ(tab->toastMessage(), QStringLiteral("Imported 1 wallpaper."));
    EXPECT_EQ(engine().presets().size(), 1);
    // The engine recomputed its flags before the import returned.
    EXPECT_FALSE(tab->importRow()->isVisible());
    EXPECT_TRUE(tab->removeRow()->isVisible());
    EXPECT_EQ(tab->height(), 640);

    // The toast clears itself two seconds later.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(tab->toastMessage(), std::nullopt);
}

TEST_F(GeneralSettingsTabTest, FailedImportShowsNoToastAndBringsTheButtonBack)
{
    auto tab = makeTab();
    // Raised by hand, as there is no earlier library here to raise it.
    engine().setCanOfferLegacyImport(true);
    tab->show();
    importChoice = dir.filePath(QStringLiteral("nothing-here"));
    // The folder exists but is empty, so the import fails over its contents and not over a missing
    // path.
    QDir().mkpath(*importChoice);
    click(tab->importButton());
    ASSERT_TRUE(spinUntil([&] { return !tab->isImporting(); }));
    EXPECT_EQ(tab->toastMessage(), std::nullopt);
    EXPECT_TRUE(tab->importButton()->isVisible());
    EXPECT_EQ(engine().lastError(), QStringLiteral("That folder doesn't have Lunessa wallpapers in it."));
}

TEST_F(GeneralSettingsTabTest, RemovalAsksFirstAndCancelCallsNothing)
{
    writeEarlierLibrary();
    auto tab = makeTab();
    tab->show();
    engine().setCanRemoveLegacyLibrary(true);

    // A refused folder opens no dialog; the engine says why.
    removalChoice = library();
    click(tab->removeButton());
    EXPECT_EQ(tab->folderPendingRemoval(), std::nullopt);
    EXPECT_EQ(tab->removalDialog(), nullptr);
    EXPECT_EQ(engine().lastError(), QStringLiteral("Those are the wallpapers Lunessa uses now."));

    removalChoice = legacyFolder();
    click(tab->removeButton());
    EXPECT_EQ(tab->folderPendingRemoval(), legacyFolder());
    ConfirmationSheet* dialog = tab->removalDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Remove the wallpapers saved by earlier versions?"));
    EXPECT_EQ(dialog->message(),
              QStringLiteral("They'll be moved to the Trash. Wallpapers you've already imported stay in Lunessa."));
    EXPECT_TRUE(dialog->isDestructive());
    // Return is not the destructive action.
    QTest::keyClick(dialog->actionButton(), Qt::Key_Return);
    EXPECT_EQ(tab->folderPendingRemoval(), std::nullopt);
    EXPECT_EQ(tab->removalDialog(), nullptr);
    // Return closed the first dialog, so a new one is opened and fetched again; the pointer taken
    // above must not be used from here on.
    click(tab->removeButton());
    ASSERT_TRUE(tab->removalDialog());
    click(dialogButton(tab->removalDialog(), QStringLiteral("Cancel")));
    EXPECT_EQ(tab->folderPendingRemoval(), std::nullopt);
    EXPECT_EQ(tab->removalDialog(), nullptr);
    // Checked after both ways out, so it covers Return as well as Cancel.
    EXPECT_TRUE(workspace->trashed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(legacyFolder()));
}

TEST_F(GeneralSettingsTabTest, MoveToTrashToastsOnlyOnSuccessAndAlwaysEmptiesThePendingFolder)
{
    writeEarlierLibrary();
    auto tab = makeTab();
    tab->show();
    engine().setCanRemoveLegacyLibrary(true);
    removalChoice = legacyFolder();

    workspace->failTrash(legacyFolder(), QStringLiteral("no"));
    click(tab->removeButton());
    ASSERT_TRUE(tab->removalDialog());
    click(dialogButton(tab->removalDialog(), QStringLiteral("Move to Trash")));
    // A missing and an empty error both count as none, so the wait ends only at a real message. By
    // then the failed move has been reported and the missing toast means something.
    ASSERT_TRUE(spinUntil([&] { return !engine().lastError().value_or(QString()).isEmpty(); }));
    EXPECT_EQ(tab->folderPendingRemoval(), std::nullopt);
    EXPECT_EQ(tab->toastMessage(), std::nullopt);

    workspace->failTrash(legacyFolder(), QString());
    click(tab->removeButton());
    ASSERT_TRUE(tab->removalDialog());
    click(dialogButton(tab->removalDialog(), QStringLiteral("Move to Trash")));
    // Waits for the toast, since an error left from the first attempt could not tell when this one
    // ends.
    ASSERT_TRUE(spinUntil([&] { return tab->toastMessage().has_value(); }));
    EXPECT_EQ(tab->toastMessage(), QStringLiteral("Moved to the Trash."));
    EXPECT_EQ(tab->folderPendingRemoval(), std::nullopt);
    // The workspace lists attempts, including the one that failed, hence the same folder twice.
    EXPECT_EQ(workspace->trashed, (QStringList{legacyFolder(), legacyFolder()}));
}

} // namespace
