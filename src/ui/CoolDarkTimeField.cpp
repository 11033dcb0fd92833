#include "ui/CoolDarkTimeField.h"

#include "platform/Translations.h"
#include "ui/ClockMenu.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>

#include <algorithm>
#include <utility>
#include <vector>

namespace lunessa {

namespace {

// Clock texts in a locale's own style, from the locale's short time format.
QString formatClockTime(int hour, int minute, const QLocale& locale)
{
    const int h = ((hour % 24) + 24) % 24;
    return locale.toString(QTime(h, std::clamp(minute, 0, 59)), QLocale::ShortFormat);
}

// [start, end) of each maximal run of number characters.
std::vector<std::pair<qsizetype, qsizetype>> digitRanges(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype runStart = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t code = text.at(i).unicode();
        qsizetype width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const bool number = QChar::isNumber(code);
        if (number && runStart < 0)
            runStart = i;
        if (!number && runStart >= 0) {
            ranges.emplace_back(runStart, i);
            runStart = -1;
        }
        i += width;
    }
    if (runStart >= 0)
        ranges.emplace_back(runStart, text.size());
    return ranges;
}

QString digitRun(const QString& text, std::size_t index)
{
    const auto ranges = digitRanges(text);
    if (index >= ranges.size())
        return {};
    return text.mid(ranges[index].first, ranges[index].second - ranges[index].first);
}

QString clockSeparator(const QLocale& locale)
{
    const QString text = formatClockTime(10, 30, locale);
    const auto ranges = digitRanges(text);
    if (ranges.size() < 2)
        return QStringLiteral(":");
    return text.mid(ranges[0].second, ranges[1].first - ranges[0].second);
}

bool isBidiMark(QChar c)
{
    switch (c.unicode()) {
    case 0x200E: case 0x200F: case 0x061C:
    case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:
    case 0x2066: case 0x2067: case 0x2068: case 0x2069:
        return true;
    default:
        return false;
    }
}

QString trimmedOfSpaceAndMarks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text.at(begin).isSpace() || isBidiMark(text.at(begin))))
        ++begin;
    while (end > begin && (text.at(end - 1).isSpace() || isBidiMark(text.at(end - 1))))
        --end;
    return text.mid(begin, end - begin);
}

QString dayPeriodText(int hour, const QLocale& locale)
{
    const QString text = formatClockTime(hour, 0, locale);
    const auto ranges = digitRanges(text);
    if (ranges.empty())
        return {};
    return trimmedOfSpaceAndMarks(text.left(ranges.front().first) + text.mid(ranges.back().second));
}

QFont digitFont()
{
    static const QFont font = Typography::font(20, QFont::DemiBold);
    return font;
}

QFont periodFont()
{
    static const QFont font = Typography::font(13.5, QFont::DemiBold);
    return font;
}

} // namespace

CoolDarkTimeField::CoolDarkTimeField(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_hour = new ClockMenu(this);
    m_hour->setFont(digitFont());
    m_hour->setMonospacedDigits(true);
    m_hour->setAccessibleName(lunessa::tr("Hour"));
    m_hour->setOnSelect([this](int v) { pickHour(v); });

    m_separator = new QLabel(this);
    m_separator->setFont(Typography::font(20, QFont::DemiBold));
    m_separator->setTextFormat(Qt::PlainText);
    QPalette pal = m_separator->palette();
    pal.setColor(QPalette::WindowText, CoolDarkPalette::textTertiary);
    m_separator->setPalette(pal);

    m_minute = new ClockMenu(this);
    m_minute->setFont(digitFont());
    m_minute->setMonospacedDigits(true);
    m_minute->setAccessibleName(lunessa::tr("Minute"));
    m_minute->setOnSelect([this](int v) { pickMinute(v); });

    m_halfDay = new ClockMenu(this);
    m_halfDay->setFont(periodFont());
    m_halfDay->setAccessibleName(lunessa::tr("Half of the day"));
    m_halfDay->setOnSelect([this](int v) { pickHalf(v); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_hour, 0, Qt::AlignVCenter);
    layout->addWidget(m_separator, 0, Qt::AlignVCenter);
    layout->addWidget(m_minute, 0, Qt::AlignVCenter);
    layout->addWidget(m_halfDay, 0, Qt::AlignVCenter);

    refresh();
}

qint64 CoolDarkTimeField::normalizedMinutes(qint64 minutes)
{
    qint64 r = minutes % 1440; // truncating: keeps the sign
    if (r < 0)
        r += 1440;
    return r;
}

void CoolDarkTimeField::setMinutes(qint64 minutes)
{
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    refresh();
}

bool CoolDarkTimeField::usesTwelveHourClock() const
{
    const QLocale loc = locale();
    for (int h = 0; h < 12; ++h) {
        if (digitRun(formatClockTime(h, 0, loc), 0) != digitRun(formatClockTime(h + 12, 0, loc), 0))
            return false;
    }
    return true;
}

QList<int> CoolDarkTimeField::minuteChoices() const
{
    QList<int> choices{0, 15, 30, 45};
    const int minute = int(normalizedMinutes(m_minutes) % 60);
    if (minute % 15 != 0) {
        choices.append(minute);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

QString CoolDarkTimeField::separatorText() const
{
    return m_separator->text();
}

void CoolDarkTimeField::refresh()
{
    const QLocale loc = locale();
    const qint64 n = normalizedMinutes(m_minutes);
    const int hour = int(n / 60);
    const int minute = int(n % 60);
    const bool twelve = usesTwelveHourClock();

    QList<int> hours;
    for (int v = 0; v < (twelve ? 12 : 24); ++v)
        hours.append(v);
    m_hour->setItems(hours, twelve ? hour % 12 : hour,
                     [&](int v) { return digitRun(formatClockTime(v, 0, loc), 0); });

    m_separator->setText(clockSeparator(loc));

    m_minute->setItems(minuteChoices(), minute, [&](int v) { return digitRun(formatClockTime(0, v, loc), 1); });

    if (twelve) {
        const int h12 = hour % 12;
        m_halfDay->setItems({0, 1}, n >= 720 ? 1 : 0, [&](int v) { return dayPeriodText(h12 + 12 * v, loc); });
    }
    m_halfDay->setVisible(twelve);

    setAccessibleDescription(formatClockTime(hour, minute, loc));
}

void CoolDarkTimeField::write(qint64 minutes)
{
    m_minutes = minutes;
    refresh();
    Q_EMIT minutesChanged(m_minutes);
}

void CoolDarkTimeField::pickHour(int value)
{
    const qint64 n = normalizedMinutes(m_minutes);
    const int minute = int(n % 60);
    int h = value;
    if (usesTwelveHourClock())
        h = (value % 12) + (n >= 720 ? 12 : 0);
    write(normalizedMinutes(qint64(h) * 60 + minute));
}

void CoolDarkTimeField::pickMinute(int value)
{
    const qint64 n = normalizedMinutes(m_minutes);
    write(normalizedMinutes((n / 60) * 60 + value));
}

void CoolDarkTimeField::pickHalf(int value)
{
    const qint64 n = normalizedMinutes(m_minutes);
    const int h12 = int(n / 60) % 12;
    write((value == 1 ? 720 : 0) + qint64(h12) * 60 + n % 60);
}

void CoolDarkTimeField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace lunessa
