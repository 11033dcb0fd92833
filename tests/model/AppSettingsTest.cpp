/*
 * Checks how AppSettings turns stored values into usable ones, what it writes back and when it
 * signals, then how DisplayInfo and displayCountText behave. Tests usually seed a UserDefaults
 * kept in memory, build an AppSettings on it and compare its getters with the raw store, so that
 * both ends are seen. The seed has to be in place before the object is built. One test goes
 * through a real file instead, and one replaces the process-wide standard defaults and has to put
 * them back.
 */
#include "model/AppSettings.h"
#include "model/DisplayInfo.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lunessa;

namespace {

// NaN compares unequal even to itself, so it probes the clamping of stored numbers as well as the
// change detection in the setters.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes DefaultsValue rather than double so that a test can also put an integer, a string or a
// Boolean into an entry.
DefaultsValue::Dictionary bezelEntry(DefaultsValue horizontal, DefaultsValue vertical)
{
    return {{"horizontal", horizontal}, {"vertical", vertical}};
}

} // namespace

// The store starts with three keys and has to end with none. Construction therefore deletes, and
// the getters called before the last check do not save the fallbacks they return, even where these
// are true.
TEST(AppSettings, FreshDefaults)
{
    auto defaults = UserDefaults::inMemory({{"showInMenuBar", true}, {"launchAtLogin", false},
                                            {"appearanceMode", "dark"}});
    AppSettings s(defaults);
    EXPECT_FALSE(s.hasCompletedWizard());
    EXPECT_EQ(s.bezelGap(), 0.0);
    EXPECT_TRUE(s.bezelWidths().isEmpty());
    EXPECT_FALSE(s.bezelPerDisplay());
    EXPECT_TRUE(s.switchesWithDisplays());
    EXPECT_TRUE(s.showsMenuBarExtra());
    EXPECT_TRUE(s.displayDiagonals().isEmpty());
    EXPECT_TRUE(s.arrangesDisplaysByPort());
    EXPECT_TRUE(defaults->keys().isEmpty()) << "obsolete keys removed, nothing written back";
}

// The two groups of flags differ in their fallback. When the key is absent or holds neither a
// Boolean nor a number, a plain flag reads false and a switch reads true. The string "NO" thus
// turns a switch on, because its type decides and not its text. Numbers work alike for both
// groups: 2 is true, 0.0 is false.
TEST(AppSettings, BooleanReadingsDependOnTheStoredType)
{
    struct Case {
        const char* name;
        // Without a value the key is left out of the store altogether, which is a different case
        // from a value of the wrong type.
        std::optional<DefaultsValue> stored;
        bool plainReading;    // hasCompletedWizard, bezelPerDisplay
        bool switchReading;   // switchesWithDisplays, showsMenuBarExtra, arrangesDisplaysByPort
    };
    const Case cases[] = {
        {"absent", std::nullopt, false, true},
        {"Boolean false", DefaultsValue(false), false, false},
        {"Boolean true", DefaultsValue(true), true, true},
        {"number 0", DefaultsValue(0), false, false},
        {"number 1", DefaultsValue(1), true, true},
        {"number 2", DefaultsValue(2), true, true},
        {"real 0.0", DefaultsValue(0.0), false, false},
        {"string NO", DefaultsValue("NO"), false, true},
        {"string YES", DefaultsValue("YES"), false, true},
        {"data", DefaultsValue(QByteArray("\0", 1)), false, true},
        {"dictionary", DefaultsValue(DefaultsValue::Dictionary{}), false, true},
    };
    const QString plainKeys[] = {"hasCompletedWizard", "bezelPerDisplay"};
    const QString switchKeys[] = {"switchesWithDisplays", "showsMenuBarExtra", "arrangesDisplaysByPort"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsValue::Dictionary stored;
        if (c.stored) {
            for (const QString& key : plainKeys)
                stored.insert(key, *c.stored);
            for (const QString& key : switchKeys)
                stored.insert(key, *c.stored);
        }
        auto defaults = UserDefaults::inMemory(stored);
        AppSettings s(defaults);
        EXPECT_EQ(s.hasCompletedWizard(), c.plainReading);
        EXPECT_EQ(s.bezelPerDisplay(), c.plainReading);
        EXPECT_EQ(s.switchesWithDisplays(), c.switchReading);
        EXPECT_EQ(s.showsMenuBarExtra(), c.switchReading);
        EXPECT_EQ(s.arrangesDisplaysByPort(), c.switchReading);
        EXPECT_EQ(defaults->dictionaryRepresentation(), stored) << "reading leaves the stored values alone";
    }
}

// A wrong type, a negative number or a non-finite one reads as 0, while a finite number above the
// limit is cut to it. So 5000 gives 1000 but infinity gives 0, unlike the bezel widths, where
// infinity ends at the upper limit.
TEST(AppSettings, BezelGapIsReadAsANumberAndRefusedWhenNotFiniteOrOutOfRange)
{
    struct Case {
        const char* name;
        DefaultsValue stored;
        double expected;
    };
    const Case cases[] = {
        {"real", DefaultsValue(10.5), 10.5},       {"integer", DefaultsValue(7), 7},
        {"string", DefaultsValue("12"), 0},        {"NaN", DefaultsValue(kNaN), 0},
        {"infinity", DefaultsValue(kInf), 0},       {"negative", DefaultsValue(-5.0), 0},
        {"too large", DefaultsValue(5000.0), 1000}, {"largest kept", DefaultsValue(1000.0), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings s(UserDefaults::inMemory({{"bezelGap", c.stored}}));
        EXPECT_EQ(s.bezelGap(), c.expected);
    }
}

// One bad value discards the whole map and not just its own entry: where "6" has the string "12"
// as a width, the valid entry "5" is lost too. An empty inner dictionary is valid, as "7" shows. A
// Boolean does not pass for a number here, although the flags accept numbers as Booleans.
TEST(AppSettings, MapsAreTakenWholeOrNotAtAll)
{
    const DefaultsValue::Dictionary goodWidths{{"5", bezelEntry(12.0, 3)}, {"7", DefaultsValue::Dictionary{}}};
    struct Case {
        const char* name;
        DefaultsValue widths;
        AppSettings::BezelWidths expected;
    };
    const Case cases[] = {
        {"valid, integers accepted", DefaultsValue(goodWidths), {{"5", {{"horizontal", 12}, {"vertical", 3}}}, {"7", {}}}},
        {"one entry a string", DefaultsValue([&] {
             // Changes a copy, because the last case still needs goodWidths as it is.
             auto d = goodWidths;
             d.insert("9", "wide");
             return d;
         }()),
         {}},
        {"one inner value a string", DefaultsValue(DefaultsValue::Dictionary{
                                         {"5", bezelEntry(12.0, 3)}, {"6", bezelEntry("12", 3)}}),
         {}},
        {"inner value a Boolean", DefaultsValue(DefaultsValue::Dictionary{{"5", bezelEntry(true, 3)}}), {}},
        {"not a dictionary", DefaultsValue(DefaultsValue::Array{goodWidths}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = UserDefaults::inMemory({{"bezelWidths", c.widths}});
        AppSettings s(defaults);
        EXPECT_EQ(s.bezelWidths(), c.expected);
        EXPECT_EQ(defaults->object("bezelWidths"), c.widths) << "kept until the next write";
    }

    // The diagonals follow the same rule with one level less: the integer 24 is accepted and
    // becomes a real, but the string "24" also costs the valid entry "A".
    AppSettings diagonals(UserDefaults::inMemory({{"displayDiagonals", DefaultsValue::Dictionary{{"A", 27.0}, {"B", 24}}}}));
    EXPECT_EQ(diagonals.displayDiagonals(), (AppSettings::DisplayDiagonals{{"A", 27}, {"B", 24}}));
    AppSettings badDiagonals(
        UserDefaults::inMemory({{"displayDiagonals", DefaultsValue::Dictionary{{"A", 27.0}, {"B", "24"}}}}));
    EXPECT_TRUE(badDiagonals.displayDiagonals().isEmpty());
}

// A setter compares the new value with the one the object holds, not with the store, to decide
// whether to signal; the write does not depend on that comparison. The spies add up over the whole
// test, so the gap count goes from 1 to 1 to 3.
TEST(AppSettings, EveryAssignmentWritesButOnlyChangesNotify)
{
    auto defaults = UserDefaults::inMemory();
    AppSettings s(defaults);
    QSignalSpy gapSpy(&s, &AppSettings::bezelGapChanged);
    QSignalSpy wizardSpy(&s, &AppSettings::hasCompletedWizardChanged);

    s.setBezelGap(10);
    EXPECT_EQ(gapSpy.count(), 1);
    EXPECT_EQ(defaults->object("bezelGap"), DefaultsValue(10.0));

    // Same value: written again (the stored value was changed behind the object's back), no notification.
    defaults->set("bezelGap", "tampered");
    s.setBezelGap(10);
    EXPECT_EQ(gapSpy.count(), 1);
    EXPECT_EQ(defaults->object("bezelGap"), DefaultsValue(10.0));

    // A NaN never equals anything, so each such assignment counts as a change.
    s.setBezelGap(kNaN);
    s.setBezelGap(kNaN);
    EXPECT_EQ(gapSpy.count(), 3);

    // False is already the current value, so there is no signal, yet the key, absent until now,
    // appears in the store.
    s.setHasCompletedWizard(false);
    EXPECT_EQ(wizardSpy.count(), 0);
    EXPECT_EQ(defaults->object("hasCompletedWizard"), DefaultsValue(false)) << "written as a Boolean";
    s.setHasCompletedWizard(true);
    EXPECT_EQ(wizardSpy.count(), 1);

    QSignalSpy diagonalsSpy(&s, &AppSettings::displayDiagonalsChanged);
    s.setDisplayDiagonals({{"K", 27}});
    s.setDisplayDiagonals({{"K", 27}});
    EXPECT_EQ(diagonalsSpy.count(), 1);
    // An in-place change always notifies, even when it changes nothing.
    s.modifyDisplayDiagonals([](auto& m) { m.insert("K", 27); });
    EXPECT_EQ(diagonalsSpy.count(), 2);
    s.modifyDisplayDiagonals([](auto& m) { m.remove("K"); });
    EXPECT_EQ(diagonalsSpy.count(), 3);
    // Removing the last entry leaves an empty dictionary under the key; the key itself stays.
    EXPECT_EQ(defaults->object("displayDiagonals"), DefaultsValue(DefaultsValue::Dictionary{}));
}

// Each value saved differs from what a fresh object would return, so a setting that was lost
// cannot pass by falling back. Without its entry, for example, the bezel would be half of 12.5 on
// both sides instead of 7 and 9.
TEST(AppSettings, ValuesSurviveARestartThroughTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    {
        // The block ends the life of this object before the second one is built on a UserDefaults
        // of its own, which leaves the file as the link between them.
        AppSettings s(std::make_shared<UserDefaults>(path));
        s.setHasCompletedWizard(true);
        s.setBezelGap(12.5);
        s.setBezel(7, 9, 42);
        s.setSwitchesWithDisplays(false);
        s.setShowsMenuBarExtra(false);
        s.setArrangesDisplaysByPort(false);
        s.setBezelPerDisplay(true);
        s.setDisplayDiagonals({{"DEL-1234-567", 27.5}});
    }
    AppSettings s(std::make_shared<UserDefaults>(path));
    EXPECT_TRUE(s.hasCompletedWizard());
    EXPECT_EQ(s.bezelGap(), 12.5);
    EXPECT_EQ(s.bezel(42), (Bezel{7, 9}));
    EXPECT_FALSE(s.switchesWithDisplays());
    EXPECT_FALSE(s.showsMenuBarExtra());
    EXPECT_FALSE(s.arrangesDisplaysByPort());
    EXPECT_TRUE(s.bezelPerDisplay());
    EXPECT_EQ(s.displayDiagonals(), (AppSettings::DisplayDiagonals{{"DEL-1234-567", 27.5}}));
}

// Each side is settled by itself. A side that is absent takes half the gap, here 10 / 2 = 5, so
// display 5, which has only a horizontal width, gets 12 and 5. A side that is present is held
// within 0 to 500, where NaN counts as 0.
TEST(AppSettings, BezelForDisplayFallsBackSideBySideOnHalfTheGap)
{
    AppSettings s(UserDefaults::inMemory({
        {"bezelGap", 10.0},
        {"bezelWidths", DefaultsValue::Dictionary{
                            {"5", DefaultsValue::Dictionary{{"horizontal", 12.0}}},
                            {"4294967295", bezelEntry(3.0, 4.0)},
                            {"6", bezelEntry(900.0, -2.0)},
                            {"8", bezelEntry(kNaN, kInf)},
                        }},
    }));
    EXPECT_EQ(s.bezel(1), (Bezel{5, 5})) << "no entry";
    EXPECT_EQ(s.bezel(5), (Bezel{12, 5})) << "key is the decimal display ID";
    // Formatted as a signed 32-bit number this ID would become "-1", the entry would be missed and
    // the result would be 5 and 5.
    EXPECT_EQ(s.bezel(4294967295u), (Bezel{3, 4})) << "unsigned, no sign";
    // Hand-edited values are clamped before they reach the layout.
    EXPECT_EQ(s.bezel(6), (Bezel{500, 0}));
    EXPECT_EQ(s.bezel(8), (Bezel{0, 500}));

    // The largest gap that can be read, 1000, halves to exactly the limit for one side.
    AppSettings wideGap(UserDefaults::inMemory({{"bezelGap", 1000.0}}));
    EXPECT_EQ(wideGap.bezel(1), (Bezel{500, 500}));
}

// The new entry takes the place of the old one instead of being merged into it, so the seeded
// "extra" is gone after the first call. Entries of other displays have to survive, which the last
// check shows with "4".
TEST(AppSettings, SetBezelClampsAndReplacesTheWholeEntry)
{
    struct Case {
        double in;
        double stored;
    };
    const Case cases[] = {{600, 500}, {-4, 0}, {kNaN, 0}, {500, 500}, {0, 0}, {12.5, 12.5}, {kInf, 500}, {-kInf, 0}};
    auto defaults = UserDefaults::inMemory(
        {{"bezelWidths", DefaultsValue::Dictionary{{"3", DefaultsValue::Dictionary{{"horizontal", 1.0}, {"extra", 2.0}}},
                                                   {"4", bezelEntry(1.0, 1.0)}}}});
    AppSettings s(defaults);
    QSignalSpy spy(&s, &AppSettings::bezelWidthsChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        s.setBezel(c.in, c.in, 3);
        EXPECT_EQ(s.bezelWidths().value("3"), (QMap<QString, double>{{"horizontal", c.stored}, {"vertical", c.stored}}));
    }
    // There are eight cases and eight signals, although NaN follows -4 and both store 0, so that
    // call leaves the map as it was.
    EXPECT_EQ(spy.count(), std::size(cases)) << "every call notifies, also when nothing changed";
    // Different values for the two sides show that each is clamped alone and that they are not
    // swapped.
    s.setBezel(600, -4, 3);
    EXPECT_EQ(defaults->object("bezelWidths"),
              DefaultsValue(DefaultsValue::Dictionary{{"3", bezelEntry(500.0, 0.0)}, {"4", bezelEntry(1.0, 1.0)}}))
        << "the whole map is written, as reals";
}

// The order matters. The standard defaults are replaced first, then resetShared drops an instance
// that an earlier test may have built on the old ones, and only then does shared() load the seeded
// gap.
TEST(AppSettings, SharedInstanceLoadsFromTheStandardDefaults)
{
    auto defaults = UserDefaults::inMemory({{"bezelGap", 8.0}, {"launchAtLogin", true}});
    const auto previous = UserDefaults::standard();
    UserDefaults::setStandard(defaults);
    AppSettings::resetShared();

    AppSettings& shared = AppSettings::shared();
    EXPECT_EQ(&shared, &AppSettings::shared());
    EXPECT_EQ(shared.bezelGap(), 8.0);
    EXPECT_FALSE(defaults->contains("launchAtLogin"));
    shared.setBezelGap(9);
    EXPECT_EQ(defaults->object("bezelGap"), DefaultsValue(9.0));

    // The instance is dropped again so that later tests do not get one tied to this store. The
    // checks above use EXPECT and not ASSERT, so a failed one does not skip this cleanup.
    AppSettings::resetShared();
    UserDefaults::setStandard(previous);
}

TEST(DisplayInfo, TakesTheScreensIdAndFrameUnlessGivenOne)
{
    ScreenInfo screen;
    screen.displayID = 0x1234abcd;
    screen.frame = QRectF(-1280, 0, 1280, 1024);
    const DisplayInfo own(screen, std::nullopt, Bezel{});
    EXPECT_EQ(own.displayID, 0x1234abcdu);
    EXPECT_EQ(own.frame, screen.frame);
    EXPECT_EQ(own.screen, screen);

    // The given frame is the screen's own moved 4 to the right, so falling back to screen.frame
    // would show.
    const DisplayInfo shifted(screen, QRectF(-1276, 0, 1280, 1024), Bezel{4, 4});
    EXPECT_EQ(shifted.frame, QRectF(-1276, 0, 1280, 1024));
    EXPECT_EQ(shifted.bezel, (Bezel{4, 4}));

    EXPECT_EQ(DisplayInfo(ScreenInfo{}, std::nullopt, Bezel{}).displayID, 0u) << "a screen without an ID";
}

// Zero and negative counts share one text, which keeps -1 from reaching the plural form.
TEST(DisplayCountText, NoneOneAndMany)
{
    EXPECT_EQ(displayCountText(0), QStringLiteral("No displays connected"));
    EXPECT_EQ(displayCountText(-1), QStringLiteral("No displays connected"));
    EXPECT_EQ(displayCountText(1), QStringLiteral("1 display connected"));
    EXPECT_EQ(displayCountText(3), QStringLiteral("3 displays connected"));
}
