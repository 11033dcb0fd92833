#pragma once

#include <QLocale>
#include <QWidget>

class QLabel;

namespace lunessa {

class ClockMenu;

// A time of day, in minutes since midnight, chosen in two or three popup
// menus: hour, minute and (where the locale reads the clock in two halves of
// twelve hours) the half of the day. Digits, separator, the 12- or 24-hour
// clock and the names of the day halves all come from the field's locale
// (QWidget::locale(); setLocale() switches it).
//
// The field keeps the value it was given (any integer; it reads it brought
// into 0...1439) and, when the user picks a menu item, stores and reports the
// new value through minutesChanged().
class CoolDarkTimeField : public QWidget {
    Q_OBJECT
public:
    // label: the accessible name of the whole field (already localized).
    explicit CoolDarkTimeField(const QString& label = {}, QWidget* parent = nullptr);

    qint64 minutes() const { return m_minutes; }
    void setMinutes(qint64 minutes);

    // minutes brought into 0...1439 (-1 reads as 1439, 1440 as 0).
    static qint64 normalizedMinutes(qint64 minutes);

    // Whether the locale's clock has two halves of twelve hours; decided
    // afresh on every call from the locale's own clock texts.
    bool usesTwelveHourClock() const;
    // The quarters, plus the current minute when it is not one of them.
    QList<int> minuteChoices() const;

    ClockMenu* hourMenu() const { return m_hour; }
    ClockMenu* minuteMenu() const { return m_minute; }
    ClockMenu* halfDayMenu() const { return m_halfDay; }
    QString separatorText() const;

Q_SIGNALS:
    // The user picked a menu item; the field already holds the new value.
    void minutesChanged(qint64 minutes);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void write(qint64 minutes);
    void pickHour(int value);
    void pickMinute(int value);
    void pickHalf(int value);

    qint64 m_minutes = 0;
    ClockMenu* m_hour = nullptr;
    QLabel* m_separator = nullptr;
    ClockMenu* m_minute = nullptr;
    ClockMenu* m_halfDay = nullptr;
};

} // namespace lunessa
