/*
 * Keeps a widget's locale in step with its locale source, by default the system's. The source is
 * read once at construction and again on each refresh, which an event filter on the application
 * triggers. A changed value is set on the widget first and then announced by signal.
 */
#include "app/ClockSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace lunessa {

// The initialiser of m_locale calls m_source, so m_source must stay declared before it in the
// class.
ClockSettingsWatcher::ClockSettingsWatcher(QWidget* content, LocaleSource source)
    : QObject(content)
    , m_content(content)
    , m_source(source ? std::move(source) : LocaleSource([] { return QLocale::system(); }))
    , m_locale(m_source())
{
    m_content->setLocale(m_locale);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void ClockSettingsWatcher::refresh()
{
    const QLocale current = m_source();
    // Repeated events with an equal locale end here, without a signal.
    if (current == m_locale)
        return;
    m_locale = current;
    if (m_content)
        m_content->setLocale(m_locale);
    Q_EMIT localeChanged(m_locale);
}

bool ClockSettingsWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // The application object hears of a changed system locale; widgets that
    // merely had their own locale set do not concern us.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        refresh();
    // The base filter returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

// The content widget becomes the parent and deletes the watcher; it must not be null.
ClockSettingsWatcher* watchesClockSettings(QWidget* content, ClockSettingsWatcher::LocaleSource source)
{
    return new ClockSettingsWatcher(content, std::move(source));
}

} // namespace lunessa
