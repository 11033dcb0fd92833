/*
 * Drives the sections of the General tab one at a time, with no tab or window around them, and
 * compares what a control shows with what reaches the settings, the defaults store and the disk.
 * Each test builds a section over the fixture's engine and settings, clicks a toggle or button,
 * and reads the result back from a different place than the one it changed. Changes are also made
 * from the settings side, to see that a section already built follows them. Login state is shared
 * through the entry file in the autostart folder, since the fixture makes a new LoginItem on each
 * request.
 */
#include "SettingsTestFixture.h"

#include "settings/AppSection.h"
#include "settings/DisplaySetupsSection.h"
#include "settings/FormRow.h"
#include "settings/SwitchToggle.h"
#include "ui/CoolDarkButton.h"

#include "platform/formats/Uuid.h"

#include <QFile>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class GeneralSectionsTest : public SettingsFixture {
protected:
    // Called without an item, it takes a new LoginItem over the fixture's autostart folder, so two
    // sections made this way agree on login state only through the file there. Pass an item to aim
    // at another folder.
    std::unique_ptr<DisplaySetupsSection> makeSetups(const std::shared_ptr<LoginItem>& item = {})
    {
        return std::make_unique<DisplaySetupsSection>(engine(), *settings, item ? item : loginItem());
    }

    static DisplaySetupAssignments::Entry entry(const QString& key, const QString& summary, const QUuid& preset)
    {
        return {key, summary, preset};
    }

    // Gives null for a widget that is not a FormRow. The callers use the result unchecked, so pass
    // only rows taken from setupRows().
    static FormRow* formRow(QWidget* row) { return qobject_cast<FormRow*>(row); }

    // Joins the label lines of a row with " / ", so one list comparison checks the summary, the
    // wallpaper name, the number of rows and their order.
    static QStringList rowTexts(const DisplaySetupsSection& section)
    {
        QStringList result;
        for (QWidget* row : section.setupRows())
            result.append(formRow(row)->labelLines().join(QLatin1String(" / ")));
        return result;
    }

    static const QString explanation;
    static const QString loginFailure;
};

const QString GeneralSectionsTest::explanation = QStringLiteral(
    "Lunessa remembers the wallpaper you last applied for each combination of displays and applies it again when "
    "you connect them. This works while Lunessa is running, also with its window closed.");
const QString GeneralSectionsTest::loginFailure = QStringLiteral(
    "Lunessa could not change its autostart entry. You can add Lunessa to the startup applications in your "
    "desktop's settings.");

TEST_F(GeneralSectionsTest, AppSectionReadsTheUpdaterOnceAndWritesOnlyChanges)
{
    auto updates = makeUpdates();
    AppSection section(*updates, *settings);
    EXPECT_TRUE(section.checksAutomatically());
    // Looks for the key instead of its value, because a default reads the same whether or not it
    // was ever stored.
    EXPECT_FALSE(defaults->contains(Updater::automaticChecksKey)) << "making the section writes nothing";
    EXPECT_EQ(section.footer(),
              QStringLiteral("The tray icon lists your wallpapers and keeps Lunessa within reach with its window "
                             "closed. The update check asks updates.example.org for a newer version and sends "
                             "nothing about you or your wallpapers."));

    // One click has to pass through the section to the updater and on to the defaults store, which
    // the updater shares with the test; the three checks follow that path.
    section.automaticChecksToggle()->click();
    EXPECT_FALSE(section.checksAutomatically());
    EXPECT_FALSE(updates->controller().updater().automaticallyChecksForUpdates());
    EXPECT_TRUE(defaults->contains(Updater::automaticChecksKey));

    // The tray toggle and the setting follow each other.
    EXPECT_TRUE(section.trayToggle()->isChecked());
    section.trayToggle()->click();
    EXPECT_FALSE(settings->showsMenuBarExtra());
    EXPECT_TRUE(defaults->contains(QStringLiteral("showsMenuBarExtra")));
    EXPECT_FALSE(defaults->boolean(QStringLiteral("showsMenuBarExtra")));
    settings->setShowsMenuBarExtra(true);
    EXPECT_TRUE(section.trayToggle()->isChecked());

    // A build without an update feed does not claim to ask a server.
    EXPECT_EQ(AppSection::footerText(QString()),
              QStringLiteral("The tray icon lists your wallpapers and keeps Lunessa within reach with its window "
                             "closed."));
}

// Without an update source built in, the automatic checks can never happen:
// the switch shows off and cannot be flipped, and nothing is written.
TEST_F(GeneralSectionsTest, AutomaticChecksAreUnavailableWithoutAnUpdateSource)
{
    // An empty URL and a plain http URL must both count as no source. The updater is started in
    // each case, as it is for the https feed after the loop, so only the feed can make the
    // difference.
    for (const QUrl& feed : {QUrl(), QUrl(QStringLiteral("http://updates.example.org/feed.json"))}) {
        auto updates = makeUpdates(true, feed);
        AppSection section(*updates, *settings);
        EXPECT_FALSE(section.automaticChecksToggle()->isEnabled()) << feed.toString().toStdString();
        EXPECT_FALSE(section.automaticChecksToggle()->isChecked());
        // A disabled Qt button ignores click(), so the key must still be absent afterwards.
        section.automaticChecksToggle()->click();
        EXPECT_FALSE(defaults->contains(Updater::automaticChecksKey));
    }
    auto updates = makeUpdates(true);
    AppSection section(*updates, *settings);
    EXPECT_TRUE(section.automaticChecksToggle()->isEnabled());
}

TEST_F(GeneralSectionsTest, CheckNowIsEnabledOnlyWhileTheUpdaterCanCheck)
{
    auto idle = makeUpdates(false);
    AppSection stopped(*idle, *settings);
    // Lets queued updates arrive first; otherwise the button could look disabled merely because
    // nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopped.checkNowButton()->isEnabled());

    auto running = makeUpdates(true);
    AppSection started(*running, *settings);
    // Readiness may come only once the event loop has run, so wait for it before looking at the
    // button.
    ASSERT_TRUE(spinUntil([&] { return running->canCheck(); }));
    EXPECT_TRUE(started.checkNowButton()->isEnabled());
}

TEST_F(GeneralSectionsTest, SetupRowsShowSummaryAndWallpaperAndForgetRemovesOneKey)
{
    // Made before any setup is remembered and kept for the whole test, so every later row has to
    // appear in a section that already exists.
    auto empty = makeSetups();
    EXPECT_EQ(empty->rowCount(), 2) << "only the two toggles";
    EXPECT_EQ(empty->footer(), explanation);

    SavedPreset kept = storedPreset(QStringLiteral("kept.png"));
    kept.name = QStringLiteral("Harbour");
    engine().setPresets({kept});
    // An id that no preset carries, which makes its row fall back to "Deleted wallpaper".
    const QUuid gone = newUuid();
    DisplaySetupAssignments remembered;
    // Two entries share one wallpaper, so rows must follow setups and not presets. Key "1" is also
    // a part of key "1+2", so forgetting "1" shows that whole keys are compared.
    remembered.entries = {entry(QStringLiteral("1+2"), QStringLiteral("Studio, Side"), kept.id),
                          entry(QStringLiteral("1"), QStringLiteral("Studio"), gone),
                          entry(QStringLiteral("3"), QStringLiteral("Projector"), kept.id)};
    settings->setDisplaySetupAssignments(remembered);
    EXPECT_EQ(rowTexts(*empty), (QStringList{QStringLiteral("Studio, Side / Harbour"),
                                             QStringLiteral("Studio / Deleted wallpaper"),
                                             QStringLiteral("Projector / Harbour")}));

    // The wallpaper comes back under its id: the row shows its name again.
    SavedPreset again = kept;
    again.id = gone;
    again.name = QStringLiteral("Dunes");
    engine().setPresets({kept, again});
    EXPECT_EQ(rowTexts(*empty)[1], QStringLiteral("Studio / Dunes"));

    // Takes the middle row, so a removal that hit the wrong index or disturbed the order would
    // show in the neighbours on either side.
    auto* forget = qobject_cast<QAbstractButton*>(formRow(empty->setupRows()[1])->content());
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->text(), QStringLiteral("Forget"));
    forget->click();
    EXPECT_EQ(rowTexts(*empty), (QStringList{QStringLiteral("Studio, Side / Harbour"),
                                             QStringLiteral("Projector / Harbour")}));
    // Decodes what was persisted, since the rows alone would not show that the removal reached the
    // store. The asserts come before each dereference and index that relies on them.
    const auto stored = defaults->object(QStringLiteral("displaySetupAssignments"));
    ASSERT_TRUE(stored);
    const auto decoded = DisplaySetupAssignments::fromJsonData(stored->toData().value_or(QByteArray()));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->entries.size(), 2);
    EXPECT_EQ(decoded->entries[0].key, QStringLiteral("1+2"));
    EXPECT_EQ(decoded->entries[1].key, QStringLiteral("3"));
}

TEST_F(GeneralSectionsTest, LoginToggleShowsTheRealStatusAndFailuresInTheFooter)
{
    auto section = makeSetups();
    EXPECT_FALSE(section->opensAtLogin());

    section->loginToggle()->click();
    EXPECT_TRUE(section->opensAtLogin());
    EXPECT_TRUE(section->loginToggle()->isChecked());
    // This is a new LoginItem, so its status has to come from the entry on disk and not from the
    // object the section holds.
    EXPECT_EQ(loginItem()->status(), LoginItem::Status::enabled);
    EXPECT_EQ(section->footer(), explanation);

    // A new section reads the status again.
    EXPECT_TRUE(makeSetups()->loginToggle()->isChecked());

    section->loginToggle()->click();
    EXPECT_FALSE(section->opensAtLogin());
    // Switching off deletes the entry file instead of leaving it marked as disabled.
    EXPECT_FALSE(QFile::exists(loginItem()->entryPath()));

    // The autostart folder cannot be made: the toggle goes back, the footer says so.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // A regular file stands where the parent folder would have to be, so "blocked/autostart"
    // cannot be created. The temporary QFile closes at the end of the statement and leaves the
    // empty file behind.
    QFile(blocked).open(QIODevice::WriteOnly);
    auto failing = makeSetups(std::make_shared<LoginItem>(QStringLiteral("lunessa"), QStringLiteral("/usr/bin/lunessa"),
                                                          blocked + QStringLiteral("/autostart")));
    failing->loginToggle()->click();
    EXPECT_FALSE(failing->opensAtLogin());
    EXPECT_FALSE(failing->loginToggle()->isChecked());
    EXPECT_EQ(failing->footer(), loginFailure);

    // A later change that works brings the explanation back.
    QFile::remove(blocked);
    // Uses the same section as the failure did, so the click must both create the folder and clear
    // the earlier message.
    failing->loginToggle()->click();
    EXPECT_TRUE(failing->opensAtLogin());
    EXPECT_EQ(failing->footer(), explanation);

    // An entry the desktop switched off shows as off.
    QFile entry(loginItem()->entryPath());
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=lunessa\nHidden=true\n");
    // Closing flushes the text to disk before the next section reads it.
    entry.close();
    EXPECT_FALSE(makeSetups()->opensAtLogin());
}

TEST_F(GeneralSectionsTest, SwitchToggleFollowsTheSetting)
{
    auto section = makeSetups();
    // The switch starts on with nothing set by the test, so the click turns it off and the setter
    // below turns it on again from the other side.
    EXPECT_TRUE(section->switchToggle()->isChecked());
    section->switchToggle()->click();
    EXPECT_FALSE(settings->switchesWithDisplays());
    EXPECT_TRUE(defaults->contains(QStringLiteral("switchesWithDisplays")));
    settings->setSwitchesWithDisplays(true);
    EXPECT_TRUE(section->switchToggle()->isChecked());
}

} // namespace
