#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace lunessa {

// Times of day as the user's locale writes them (12- or 24-hour clock, its
// digits, separator and AM/PM markers), and the parts of such a text. The texts
// depend only on hour, minute and locale, never on the machine's time zone.
// Safe to call from any thread.

// A run of characters in a text: start and end (exclusive) counted in
// user-perceived characters, and the same run as UTF-16 positions of the QString
// (for QString::sliced).
struct CharacterRange {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype utf16Start = 0;
    qsizetype utf16End = 0;
    bool operator==(const CharacterRange&) const = default;
};

// The time of day hour:minute in the locale's short clock form. Hours wrap onto
// one day (24 reads as 0, -1 as 23); minutes are not reduced first (10:90 reads
// as 11:30).
QString formatClockTime(int hour, int minute, const QLocale& locale);

// The maximal runs of numeric characters (any script; a character counts when
// its first code point has a Unicode numeric type), in order.
QList<CharacterRange> digitRanges(const QString& text);

// The locale's day-period marker (such as "AM") shown with the hour, or the
// empty text for a 24-hour locale.
QString dayPeriodText(int hour, const QLocale& locale);

// The day-period part of a clock text: the text before its first digit run
// and after its last one, joined and trimmed of white space, line breaks and
// directional formatting marks; empty when the text has no digits.
QString dayPeriodFromClockText(const QString& text);

// What the locale writes between the hour and the minute digits; ":" when that
// cannot be told.
QString clockSeparator(const QLocale& locale);

} // namespace lunessa
