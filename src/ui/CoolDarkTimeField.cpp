/*
 * Shows a time of day in popup menus and turns picks back into minutes. The state is m_minutes and
 * the locale; refresh() rebuilds the menus, separator and accessible description from them. A pick
 * goes through pickHour(), pickMinute() or pickHalf(), which replace one part of the time and keep
 * the rest, and then through write(), which stores, refreshes and signals. Labels are cut out of
 * the locale's formatted clock texts.
 */
#include "ui/CoolDarkTimeField.h"

#include "model/ClockTimeText.h"
#include "platform/system/Translations.h"
#include "ui/ClockMenu.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace lunessa {

namespace {

// The n-th digit run of a clock text, or the empty text when it has fewer runs.
QString digitRun(const QString& text, qsizetype index)
{
    const QList<CharacterRange> runs = digitRanges(text);
    if (index >= runs.size())
        return {};
    // For "10:30" and index 1 the run spans 3 to 5, giving "30".
    return text.sliced(runs[index].utf16Start, runs[index].utf16End - runs[index].utf16Start);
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
    // For -1500 the remainder is -60, which becomes 1380, or 23:00.
    qint64 r = minutes % 1440; // truncating: keeps the sign
    if (r < 0)
        r += 1440;
    return r;
}

void CoolDarkTimeField::setMinutes(qint64 minutes)
{
    // Compares and stores the value as given, not normalized. No signal is sent, so a listener may
    // call this from minutesChanged() without causing a loop.
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    refresh();
}

bool CoolDarkTimeField::usesTwelveHourClock() const
{
    const QLocale loc = locale();
    // On a 12-hour clock, hours twelve apart show the same digits, as 1:00 and 13:00 do. A 24-hour
    // clock fails at the first pair, 0 against 12.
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
    // Without this, a time such as 10:20 would have no item to select; its choices become 0, 15,
    // 20, 30, 45.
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
    // Item values on a 12-hour clock are 0...11, whatever digits the locale shows for them. The
    // label functions here and below capture locals by reference, so they must not be called after
    // refresh() returns.
    m_hour->setItems(hours, twelve ? hour % 12 : hour,
                     [&](int v) { return digitRun(formatClockTime(v, 0, loc), 0); });

    m_separator->setText(clockSeparator(loc));

    m_minute->setItems(minuteChoices(), minute, [&](int v) { return digitRun(formatClockTime(0, v, loc), 1); });

    if (twelve) {
        const int h12 = hour % 12;
        // Each half is named at the hour that picking it would give: at 14:05 the items are named
        // for 2 and 14 o'clock.
        m_halfDay->setItems({0, 1}, n >= 720 ? 1 : 0, [&](int v) { return dayPeriodText(h12 + 12 * v, loc); });
    }
    m_halfDay->setVisible(twelve);

    setAccessibleDescription(formatClockTime(hour, minute, loc));
}

void CoolDarkTimeField::write(qint64 minutes)
{
    m_minutes = minutes;
    // Refreshing before the signal lets listeners find menus and value already in agreement.
    refresh();
    Q_EMIT minutesChanged(m_minutes);
}

void CoolDarkTimeField::pickHour(int value)
{
    const qint64 n = normalizedMinutes(m_minutes);
    const int minute = int(n % 60);
    int h = value;
    // Keeps the current half: at 14:05, picking 3 gives 15 * 60 + 5 = 905.
    if (usesTwelveHourClock())
        h = (value % 12) + (n >= 720 ? 12 : 0);
    write(normalizedMinutes(qint64(h) * 60 + minute));
}

void CoolDarkTimeField::pickMinute(int value)
{
    const qint64 n = normalizedMinutes(m_minutes);
    // The division drops the old minutes: 845 (14:05) becomes 840, and picking 30 gives 870.
    write(normalizedMinutes((n / 60) * 60 + value));
}

void CoolDarkTimeField::pickHalf(int value)
{
    const qint64 n = normalizedMinutes(m_minutes);
    const int h12 = int(n / 60) % 12;
    // Needs no normalizing, as the largest sum is 720 + 660 + 59 = 1439. Picking the first half at
    // 14:05 gives 125, or 2:05.
    write((value == 1 ? 720 : 0) + qint64(h12) * 60 + n % 60);
}

void CoolDarkTimeField::changeEvent(QEvent* event)
{
    // A new locale changes the texts and perhaps the number of menus, but not m_minutes, so no
    // signal is sent.
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace lunessa
