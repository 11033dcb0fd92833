/*
 * Tests a field that holds a time as minutes after midnight and shows it in hour, minute and, in
 * some locales, half-day menus. The tests go both ways: they set minutes and read the menus, or
 * choose a menu item and read the minutes the field reports. The Field helper does the second
 * through pick, which imitates a user's choice. ClockMenu is also tested alone, for when it keeps
 * its selection and its items.
 */
#include "model/ClockTimeText.h"
#include "ui/ClockMenu.h"
#include "ui/CoolDarkTimeField.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lunessa;

namespace {

// A field in a locale holding a value, with every write recorded.
struct Field {
    CoolDarkTimeField field{QStringLiteral("Starts at")};
    // Members are initialised in the order of their declaration, and the spy connects to the
    // field, so it must come after it.
    QSignalSpy writes{&field, &CoolDarkTimeField::minutesChanged};

    Field(const char* locale, qint64 minutes)
    {
        field.setLocale(QLocale(QString::fromLatin1(locale)));
        field.setMinutes(minutes);
    }
    // Chooses the item that stands for a value and returns the minutes the field then reports. A
    // value with no item is recorded as a failure, and the call goes on.
    qint64 pick(ClockMenu* menu, int value)
    {
        const int index = int(menu->values().indexOf(value));
        EXPECT_GE(index, 0) << "no item for " << value;
        menu->setCurrentIndex(index);
        // Setting the index in code is not a user's choice, so the signal that announces one is
        // emitted by hand.
        Q_EMIT menu->activated(index);
        EXPECT_FALSE(writes.isEmpty());
        // Only the newest write is taken. -99999 is no time of day, so a missing write also fails
        // the caller's comparison instead of reading from an empty list.
        return writes.isEmpty() ? -99999 : writes.takeLast().at(0).toLongLong();
    }
};

} // namespace

TEST(CoolDarkTimeField, NormalisesAnyInteger)
{
    // In C++ the remainder of -1 by 1440 is -1, so a negative result has to be moved up by a day
    // to 1439.
    EXPECT_EQ(CoolDarkTimeField::normalizedMinutes(-1), 1439);
    EXPECT_EQ(CoolDarkTimeField::normalizedMinutes(1440), 0);
    // This lies more than a day back, so adding 1440 once would still leave it negative.
    EXPECT_EQ(CoolDarkTimeField::normalizedMinutes(-1441), 1439);
    EXPECT_EQ(CoolDarkTimeField::normalizedMinutes(2 * 1440 + 725), 725);
}

TEST(CoolDarkTimeField, TwelveOrTwentyFourHoursFromTheLocale)
{
    const std::pair<const char*, bool> cases[] = {
        {"en_US", true}, {"de_DE", false}, {"ko_KR", true}, {"ja_JP", false}, {"ar_EG", true}, {"en_GB", false},
    };
    for (const auto& [name, twelve] : cases) {
        Field f(name, 600);
        EXPECT_EQ(f.field.usesTwelveHourClock(), twelve) << name;
        // The field is never shown, so isVisible would be false in each locale. isVisibleTo asks
        // whether the menu would appear along with the field.
        EXPECT_EQ(f.field.halfDayMenu()->isVisibleTo(&f.field), twelve) << name;
        EXPECT_EQ(f.field.hourMenu()->count(), twelve ? 12 : 24) << name;
    }
}

TEST(CoolDarkTimeField, TwelveHourClockAtFiveMinutesPastNoon)
{
    Field f("en_US", 725);
    ClockMenu* hour = f.field.hourMenu();
    // 725 is 12 * 60 + 5. On this clock an hour item's value counts from the start of the
    // half-day, so noon has the value 0 under the title 12.
    EXPECT_EQ(hour->selectedValue(), 0);
    EXPECT_EQ(hour->currentText(), QStringLiteral("12"));
    EXPECT_EQ(f.field.halfDayMenu()->selectedValue(), 1);
    EXPECT_EQ(f.field.halfDayMenu()->titles(), (QStringList{QStringLiteral("AM"), QStringLiteral("PM")}));
    EXPECT_EQ(f.field.separatorText(), QStringLiteral(":"));
    // The current minute is not a quarter, so it is added to the four quarters in its sorted
    // place.
    EXPECT_EQ(f.field.minuteMenu()->titles(),
              (QStringList{QStringLiteral("00"), QStringLiteral("05"), QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45")}));

    EXPECT_EQ(f.pick(hour, 3), 905);                    // 15:05, stays in the afternoon
    EXPECT_EQ(f.pick(f.field.halfDayMenu(), 0), 185);   // 3:05 in the morning
    // The picks above moved the field to 185, so noon is set again before the next change of
    // half-day.
    f.field.setMinutes(725);
    EXPECT_EQ(f.pick(f.field.halfDayMenu(), 0), 5);     // 0:05
}

TEST(CoolDarkTimeField, TwentyFourHourClock)
{
    Field f("de_DE", 18 * 60 + 20);
    EXPECT_FALSE(f.field.halfDayMenu()->isVisibleTo(&f.field));
    EXPECT_EQ(f.field.hourMenu()->titles().first(), QStringLiteral("00"));
    EXPECT_EQ(f.field.hourMenu()->titles().last(), QStringLiteral("23"));
    EXPECT_EQ(f.field.hourMenu()->selectedValue(), 18);
    // Only the hour changes and the 20 minutes stay: 7 * 60 + 20 = 440.
    EXPECT_EQ(f.pick(f.field.hourMenu(), 7), 440);
    EXPECT_EQ(f.field.minutes(), 440);
}

TEST(CoolDarkTimeField, OutOfRangeValues)
{
    Field late("de_DE", -1);
    EXPECT_EQ(late.field.hourMenu()->selectedValue(), 23);
    // -1 wraps to 23:59, and 59 joins the quarters at the end.
    EXPECT_EQ(late.field.minuteMenu()->values(), (QList<int>{0, 15, 30, 45, 59}));
    // The hour 23 is kept: 23 * 60 + 30 = 1410.
    EXPECT_EQ(late.pick(late.field.minuteMenu(), 30), 1410);
    // The odd minute leaves the menu once a quarter is picked.
    EXPECT_EQ(late.field.minuteMenu()->values(), (QList<int>{0, 15, 30, 45}));

    Field twelve("en_US", -1);
    EXPECT_EQ(twelve.field.hourMenu()->currentText(), QStringLiteral("11"));
    EXPECT_EQ(twelve.field.halfDayMenu()->selectedValue(), 1);

    // 1440 wraps to 0, the start of the day, which this clock shows as 12 in the first half-day.
    Field midnight("en_US", 1440);
    EXPECT_EQ(midnight.field.hourMenu()->currentText(), QStringLiteral("12"));
    EXPECT_EQ(midnight.field.halfDayMenu()->selectedValue(), 0);
    EXPECT_EQ(midnight.pick(midnight.field.minuteMenu(), 15), 15);
}

TEST(CoolDarkTimeField, LocaleTextsDigitsAndDayPeriods)
{
    Field korean("ko_KR", qint64(3) * 60);
    EXPECT_EQ(korean.field.halfDayMenu()->titles(), (QStringList{QStringLiteral("오전"), QStringLiteral("오후")}));
    EXPECT_EQ(korean.field.hourMenu()->currentText(), QStringLiteral("3"));

    Field arabic("ar_EG", 10 * 60 + 30);
    // 10 * 60 + 30 is half past ten, written here in the locale's own digits.
    EXPECT_EQ(arabic.field.hourMenu()->currentText(), QStringLiteral("١٠"));
    EXPECT_EQ(arabic.field.minuteMenu()->currentText(), QStringLiteral("٣٠"));
    EXPECT_EQ(arabic.field.halfDayMenu()->titles(), (QStringList{QStringLiteral("ص"), QStringLiteral("م")}));
}

TEST(CoolDarkTimeField, AccessibleLabelsAndValue)
{
    Field f("en_US", 15 * 60 + 5);
    EXPECT_EQ(f.field.accessibleName(), QStringLiteral("Starts at"));
    EXPECT_EQ(f.field.accessibleDescription(), formatClockTime(15, 5, QLocale(QStringLiteral("en_US"))));
    // The line above compares with the shared formatter, so this one ties the result to a literal
    // text. It checks only the start, because the space before PM differs between versions of the
    // locale data.
    EXPECT_TRUE(f.field.accessibleDescription().startsWith(QStringLiteral("3:05")));
    EXPECT_EQ(f.field.hourMenu()->accessibleName(), QStringLiteral("Hour"));
    EXPECT_EQ(f.field.minuteMenu()->accessibleName(), QStringLiteral("Minute"));
    EXPECT_EQ(f.field.halfDayMenu()->accessibleName(), QStringLiteral("Half of the day"));
}

TEST(CoolDarkTimeField, ItemsAreRebuiltOnlyWhenTheirTitlesChange)
{
    Field f("en_US", qint64(9) * 60);
    ClockMenu* hour = f.field.hourMenu();
    // Building the field may already have caused rebuilds, so the test looks at the change from
    // this count.
    const int before = hour->rebuildCount();
    f.field.setMinutes(qint64(10) * 60); // same titles, another selection
    EXPECT_EQ(hour->rebuildCount(), before);
    EXPECT_EQ(hour->selectedValue(), 10);

    f.field.setLocale(QLocale(QStringLiteral("de_DE")));
    // Going from 12 to 24 titles must cost one rebuild, and the morning hour 10 keeps its value on
    // either clock.
    EXPECT_EQ(hour->rebuildCount(), before + 1);
    EXPECT_EQ(hour->count(), 24);
    EXPECT_EQ(hour->selectedValue(), 10);
}

TEST(ClockMenu, SelectionOutsideTheValuesLeavesTheSelection)
{
    ClockMenu menu;
    auto title = [](int v) { return QString::number(v); };
    menu.setItems({1, 2, 3}, 2, title);
    menu.setItems({1, 2, 3}, 7, title);
    // 7 is not among the values, so the earlier selection of 2 stays. The titles are the same in
    // both calls, so only the first one built the items.
    EXPECT_EQ(menu.selectedValue(), 2);
    EXPECT_EQ(menu.rebuildCount(), 1);
    EXPECT_EQ(menu.sizeHint().height(), 36);
}
