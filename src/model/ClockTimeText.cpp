/*
 * Turns an hour and minute into the locale's clock text through ICU, and takes such a text apart
 * again by looking for its digits. Both dayPeriodText and clockSeparator first format a time and
 * then split the result; digitRanges does the splitting. The only state kept between calls is a
 * cache of formatters for each thread.
 */
#include "model/ClockTimeText.h"

#include "platform/system/Graphemes.h"

#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <memory>

namespace lunessa {

namespace {

constexpr qint64 kMinutesPerDay = 1440;
// 2001-01-01 00:00:00 UTC in milliseconds since 1970: the reference date.
constexpr double kReferenceDateMs = 978307200000.0;

QString icuLocaleId(const QLocale& locale)
{
    // The C locale is no real language, so it is mapped to ICU's own POSIX locale.
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    QString tag = QLocale::languageToCode(locale.language());
    // Parts left open are omitted, so the result ranges from "de" to "zh_Hant_TW". It also serves
    // as the cache key.
    if (locale.script() != QLocale::AnyScript)
        tag += QLatin1Char('_') + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        tag += QLatin1Char('_') + QLocale::territoryToCode(locale.territory());
    return tag;
}

// A formatter showing hour (with the abbreviated day period where the locale
// uses a 12-hour clock) and minute, on a Gregorian calendar fixed to GMT.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QString& localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(localeId.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    // In a skeleton, "j" asks for the hour cycle the locale prefers, which a fixed "h" or "H"
    // could not.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"jm"), status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return nullptr;
    const icu::TimeZone* gmt = icu::TimeZone::getGMT();
    auto calendar = std::make_unique<icu::GregorianCalendar>(*gmt, icuLocale, status);
    if (U_FAILURE(status))
        return nullptr;
    // The formatter takes ownership of the calendar, hence the release.
    formatter->adoptCalendar(calendar.release());
    formatter->setTimeZone(*gmt);
    formatter->setContext(UDISPCTX_CAPITALIZATION_NONE, status);
    return formatter;
}

// ICU formatters may not be shared between threads; each thread keeps its own,
// one per locale, because building one is costly.
icu::SimpleDateFormat* formatterFor(const QLocale& locale)
{
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    const QString id = icuLocaleId(locale);
    auto it = cache.find(id);
    // A failed build is stored as null too, so this thread does not try that locale again. The
    // cache keeps ownership of what is returned.
    if (it == cache.end())
        it = cache.insert(id, std::shared_ptr<icu::SimpleDateFormat>(makeFormatter(id)));
    return it->get();
}

char32_t firstCodePoint(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    // A lone surrogate falls through and is returned as its own value.
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

bool isNumeric(char32_t c)
{
    // This is wider than the decimal digits: "½" counts as well.
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// White space, line breaks and the directional formatting marks.
bool isTrimmed(QChar c)
{
    // These marks are format characters, which isSpace does not cover; no-break spaces are.
    switch (c.unicode()) {
    case 0x200E:
    case 0x200F:
    case 0x2066:
    case 0x2067:
    case 0x2068:
    case 0x2069:
        return true;
    default:
        return c.isSpace();
    }
}

} // namespace

QString formatClockTime(int hour, int minute, const QLocale& locale)
{
    // Only the time of day matters on a GMT calendar, so reduce to one day
    // (this also keeps the arithmetic far from overflow).
    const qint64 total = qint64(hour % 24) * 60 + qint64(minute);
    // The remainder of a negative total is negative, so a day is added: -1:00 gives -60, then
    // 1380, which is 23:00.
    const qint64 minuteOfDay = ((total % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    const double date = kReferenceDateMs + double(minuteOfDay) * 60000.0;

    icu::SimpleDateFormat* formatter = formatterFor(locale);
    if (!formatter) {
        // Without a formatter the text is plain 24-hour time; minute 65 gives "1:05".
        return QStringLiteral("%1:%2").arg(minuteOfDay / 60).arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
    }
    icu::UnicodeString out;
    formatter->format(date, out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QList<CharacterRange> digitRanges(const QString& text)
{
    QList<CharacterRange> runs;
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    bool inRun = false;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const bool numeric = isNumeric(firstCodePoint(text, bounds[i]));
        // The run's character indexes count graphemes, while the other pair are positions in the
        // string. "10:30" gives 0 to 2 and 3 to 5.
        if (numeric && !inRun)
            runs.append({i, i + 1, bounds[i], bounds[i + 1]});
        else if (numeric)
            runs.last().end = i + 1, runs.last().utf16End = bounds[i + 1];
        inRun = numeric;
    }
    return runs;
}

QString dayPeriodText(int hour, const QLocale& locale)
{
    return dayPeriodFromClockText(formatClockTime(hour, 0, locale));
}

QString dayPeriodFromClockText(const QString& text)
{
    const QList<CharacterRange> runs = digitRanges(text);
    if (runs.isEmpty())
        return {};
    // Everything between the outer runs goes, separator included: "9:05 PM" leaves " PM".
    const QString joined = text.first(runs.first().utf16Start) + text.sliced(runs.last().utf16End);
    qsizetype begin = 0;
    qsizetype end = joined.size();
    while (begin < end && isTrimmed(joined.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(joined.at(end - 1)))
        --end;
    return joined.sliced(begin, end - begin);
}

QString clockSeparator(const QLocale& locale)
{
    const QString text = formatClockTime(10, 30, locale);
    const QList<CharacterRange> runs = digitRanges(text);
    if (runs.size() < 2)
        return QStringLiteral(":");
    // For "10:30 AM" the runs end at 2 and start at 3, leaving ":".
    return text.sliced(runs[0].utf16End, runs[1].utf16Start - runs[0].utf16End);
}

} // namespace lunessa
