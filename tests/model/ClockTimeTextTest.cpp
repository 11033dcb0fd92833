/*
 * Pins the text of the clock field: the time in the form of a locale, its day period and
 * separator, and the digit runs found in it. A table of locales drives the first tests, which also
 * feed in hours and minutes far out of range. The later ones work on literal strings, so they
 * depend on the parsing alone and not on locale data.
 */
#include "model/ClockTimeText.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <memory>

using namespace lunessa;

// GoogleTest finds PrintTo through the namespace of its argument, so it has to live where QString
// does. These macros open Qt's namespace if Qt was built with one. Failures then show readable
// text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The narrow no-break space looks like an ordinary one on screen, but a comparison with an
// ordinary one would fail.
const QString kNarrowSpace = QStringLiteral("\u202F");

struct LocaleCase {
    const char* locale;
    QString tenThirty;   // 10:30
    // This hour tells the two kinds of clock apart: 10:00 with a day period, or 22:00 without one.
    // The am and pm texts are empty in the second case.
    QString tenPm;       // 22:00
    QString am;          // dayPeriodText(10)
    QString pm;          // dayPeriodText(22)
    QString separator;
};

// The locale data are ICU's; these pin what the clock field shows.
const LocaleCase kLocales[] = {
    {"en_US", "10:30" + kNarrowSpace + "AM", "10:00" + kNarrowSpace + "PM", "AM", "PM", ":"},
    {"de_DE", "10:30", "22:00", "", "", ":"},
    {"en_GB", "10:30", "22:00", "", "", ":"},
    {"fi_FI", "10.30", "22.00", "", "", "."},
    {"ko_KR", "오전 10:30", "오후 10:00", "오전", "오후", ":"},
    {"zh_TW", "上午10:30", "下午10:00", "上午", "下午", ":"},
    {"ar_EG", "١٠:٣٠ ص", "١٠:٠٠ م", "ص", "م", ":"},
    {"fa_IR", "۱۰:۳۰", "۲۲:۰۰", "", "", ":"},
    {"mr_IN", "१०:३० AM", "१०:०० PM", "AM", "PM", ":"},
    {"hi_IN", "10:30 am", "10:00 pm", "am", "pm", ":"},
};

} // namespace

TEST(ClockTimeText, FollowsTheLocale)
{
    for (const LocaleCase& c : kLocales) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(formatClockTime(10, 30, locale), c.tenThirty) << c.locale;
        EXPECT_EQ(formatClockTime(22, 0, locale), c.tenPm) << c.locale;
        EXPECT_EQ(dayPeriodText(10, locale), c.am) << c.locale;
        EXPECT_EQ(dayPeriodText(22, locale), c.pm) << c.locale;
        EXPECT_EQ(clockSeparator(locale), c.separator) << c.locale;
        // Hour and minute make two runs in whatever script the digits are, and the day period adds
        // none.
        EXPECT_EQ(digitRanges(formatClockTime(10, 30, locale)).size(), 2) << c.locale;
    }
}

// Minutes carry into the hours and the sum wraps at 24 in both directions: 10:90 is 11:30, and
// 0:-30 is 23:30 of the day before, with the day itself dropped.
TEST(ClockTimeText, HoursWrapAndMinutesCarry)
{
    for (const LocaleCase& c : kLocales) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(formatClockTime(24, 0, locale), formatClockTime(0, 0, locale)) << c.locale;
        EXPECT_EQ(formatClockTime(-1, 15, locale), formatClockTime(23, 15, locale)) << c.locale;
        EXPECT_EQ(formatClockTime(10, 90, locale), formatClockTime(11, 30, locale)) << c.locale;
        EXPECT_EQ(formatClockTime(47, 0, locale), formatClockTime(23, 0, locale)) << c.locale;
        EXPECT_EQ(formatClockTime(0, -30, locale), formatClockTime(23, 30, locale)) << c.locale;
    }
    // Extreme values neither overflow nor leave the day.
    const QLocale de(QStringLiteral("de_DE"));
    // 2147483647 rem 24 = 7 hours, and 2147483647 minutes = 1491308 days + 127 minutes: 9:07.
    EXPECT_EQ(formatClockTime(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), de),
              formatClockTime(9, 7, de));
    // A C++ remainder keeps the sign of the dividend, so 24 has to be added to reach a valid hour:
    // -8 + 24 = 16.
    EXPECT_EQ(formatClockTime(std::numeric_limits<int>::min(), 0, de), formatClockTime(16, 0, de)); // -2147483648 rem 24 = -8
}

TEST(ClockTimeText, IgnoresTheMachineTimeZone)
{
    const QLocale us(QStringLiteral("en_US"));
    const QString before = formatClockTime(7, 5, us);
    // createDefault returns a copy that the caller owns. adoptDefault takes over the zone it is
    // given, whereas setDefault copies, so this pointer still frees its own object.
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Pacific/Kiritimati"));
    const QString during = formatClockTime(7, 5, us);
    // The default zone belongs to the whole process, so it is put back before the results are
    // compared.
    icu::TimeZone::setDefault(*saved);
    EXPECT_EQ(during, before);
    EXPECT_EQ(before, "7:05" + kNarrowSpace + "AM");
}

TEST(ClockTimeText, DigitRunsCountCharactersOfEveryScript)
{
    // Keeps only the character positions, with the end exclusive; the UTF-16 positions are checked
    // separately below.
    const auto runs = [](const QString& text) {
        QList<std::pair<qsizetype, qsizetype>> out;
        for (const CharacterRange& r : digitRanges(text))
            out.append({r.start, r.end});
        return out;
    };
    using Runs = QList<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(runs(QString()), Runs());
    EXPECT_EQ(runs(QStringLiteral("no digits")), Runs());
    EXPECT_EQ(runs(QStringLiteral("2024")), (Runs{{0, 4}}));
    EXPECT_EQ(runs(QStringLiteral("١٠:٣٠ ص")), (Runs{{0, 2}, {3, 5}}));     // Arabic-Indic
    EXPECT_EQ(runs(QStringLiteral("१०.३०")), (Runs{{0, 2}, {3, 5}}));       // Devanagari
    EXPECT_EQ(runs(QStringLiteral("a½b十二c")), (Runs{{1, 2}, {3, 5}}));    // numeric, not decimal
    // Each of these two digits takes two UTF-16 units but counts as one character, which puts the
    // colon at 2 and the last digit at 3.
    EXPECT_EQ(runs(QStringLiteral("\U0001D7D8\U0001D7D9:1")), (Runs{{0, 2}, {3, 4}})); // outside the BMP

    // Positions count characters: an accented letter and a flag are one each.
    const QString text = QStringLiteral("e\u0301\U0001F1E9\U0001F1EA 12");
    const QList<CharacterRange> r = digitRanges(text);
    ASSERT_EQ(r.size(), 1);
    // The accented letter, the flag and the space are 3 characters but 2 + 4 + 1 = 7 UTF-16 units,
    // so "12" spans 3 to 5 in one count and 7 to 9 in the other.
    EXPECT_EQ(r[0], (CharacterRange{3, 5, 7, 9}));
    EXPECT_EQ(text.sliced(r[0].utf16Start, r[0].utf16End - r[0].utf16Start), QStringLiteral("12"));
}

TEST(ClockTimeText, DayPeriodIsTrimmedOfSpacesAndDirectionMarks)
{
    // The marks are invisible, so one left in place would spoil comparisons while the text looked
    // right.
    EXPECT_EQ(dayPeriodFromClockText(QStringLiteral("\u200F10:30\u00A0\u200Fص\u2069\n")), QStringLiteral("ص"));
    EXPECT_EQ(dayPeriodFromClockText(QStringLiteral("\u2067午前\u2069 10:30")), QStringLiteral("午前"));
    EXPECT_EQ(dayPeriodFromClockText(QStringLiteral("10\u200E:\u200E30")), QString());
    // Without any digits the text is not taken for a clock time, so even a bare day period yields
    // nothing.
    EXPECT_EQ(dayPeriodFromClockText(QStringLiteral("AM")), QString());
}
