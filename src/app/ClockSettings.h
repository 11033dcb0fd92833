#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace lunessa {

// Keeps a widget tree's locale equal to the system's current locale, so clock
// times below it follow the user's 12- or 24-hour clock and separator. It sets
// the locale on the widget when attached and again whenever the application
// reports a locale change; an equal locale changes nothing. Attached once, to
// the main window's content, with watchesClockSettings().
class ClockSettingsWatcher : public QObject {
    Q_OBJECT
public:
    using LocaleSource = std::function<QLocale()>;

    // Watches for `content` (and is owned by it). The source gives the current
    // locale (the system's by default).
    explicit ClockSettingsWatcher(QWidget* content, LocaleSource source = {});

    QLocale locale() const { return m_locale; }
    // Reads the current locale again and hands it to the content when it differs.
    void refresh();

Q_SIGNALS:
    void localeChanged(const QLocale& locale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_content;
    LocaleSource m_source;
    QLocale m_locale;
};

// Attaches a ClockSettingsWatcher to the widget and returns it.
ClockSettingsWatcher* watchesClockSettings(QWidget* content, ClockSettingsWatcher::LocaleSource source = {});

} // namespace lunessa
