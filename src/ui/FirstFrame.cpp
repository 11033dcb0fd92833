/*
 * Holds work back until a window has been painted. afterFirstFrame() queues it at once for an
 * exposed window; otherwise a FirstFrameFilter watches the application's events until a paint
 * reaches that window, queues the work and deletes itself. exitAfterFirstFrame() takes the same
 * path to print a time and end the process.
 */
#include "ui/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace lunessa {

namespace {

// Waits for the first paint of any widget of one window, then hands the
// work to the event loop (the backing store is flushed right after the paint).
class FirstFrameFilter : public QObject {
public:
    // Being a child of the window, the filter goes with it, and work still waiting is then
    // dropped.
    FirstFrameFilter(QWidget* window, QObject* context, std::function<void()> work)
        : QObject(window), m_window(window), m_context(context), m_work(std::move(work))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            // Stops watching right away, so a second paint before deleteLater() takes effect
            // cannot queue the work again.
            QCoreApplication::instance()->removeEventFilter(this);
            QPointer<QObject> context = m_context;
            // The lambda holds its own copies and not the filter, which may be gone when the timer
            // fires.
            QTimer::singleShot(0, [context, work = std::move(m_work)] {
                if (context)
                    work();
            });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QPointer<QObject> m_context;
    std::function<void()> m_work;
};

} // namespace

void afterFirstFrame(QWidget* widget, QObject* context, std::function<void()> work)
{
    QWidget* window = widget->window();
    if (window->windowHandle() && window->windowHandle()->isExposed()) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    new FirstFrameFilter(window, context, std::move(work));
}

void exitAfterFirstFrame(QWidget* window)
{
    afterFirstFrame(window, window, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        // _exit() does not flush stdio buffers.
        std::fflush(stdout);
        _exit(0);
    });
}

} // namespace lunessa
