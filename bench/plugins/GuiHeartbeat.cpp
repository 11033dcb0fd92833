// Watches the real program's GUI thread from inside, for the benches that
// start the program itself. Qt loads it as a generic input plugin:
// QT_PLUGIN_PATH names the folder above generic/, and
//   QT_QPA_GENERIC_PLUGINS=lunessa-heartbeat:<folder>
// makes it beat every 2 ms on the GUI thread and write to standard error,
// every 100 ms, "lunessa-heartbeat: beat <ms> <longest gap in ms>" (the
// monotonic clock in milliseconds, and the longest wait between two beats in
// that interval, less the beat itself), and once "lunessa-heartbeat: shown
// <ms>" when the first top-level window is exposed. When the file
// <folder>/grab appears, it saves the active window's picture as the path
// that file names and removes it. The program has no hook for it.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

class GuiHeartbeat : public QObject {
public:
    explicit GuiHeartbeat(const QString& folder)
        : m_folder(folder)
    {
        m_timer.setInterval(kBeatMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
        m_since.start();
        m_reported = monotonicMs();
        m_timer.start();
    }

private:
    static constexpr int kBeatMs = 2;

    void beat()
    {
        m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6 - kBeatMs);
        m_since.restart();
        const double now = monotonicMs();
        if (!m_shown) {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                if (window->isExposed()) {
                    m_shown = true;
                    std::fprintf(stderr, "lunessa-heartbeat: shown %.1f\n", now);
                    break;
                }
            }
        }
        if (now - m_reported < 100)
            return;
        std::fprintf(stderr, "lunessa-heartbeat: beat %.1f %.1f\n", now, std::max(0.0, m_longest));
        std::fflush(stderr);
        m_reported = now;
        m_longest = 0;
        grabWhenAsked();
    }

    void grabWhenAsked()
    {
        if (m_folder.isEmpty())
            return;
        QFile request(m_folder + QStringLiteral("/grab"));
        if (!request.open(QIODevice::ReadOnly))
            return;
        const QString target = QString::fromUtf8(request.readAll()).trimmed();
        request.close();
        request.remove();
        QWidget* window = QApplication::activeWindow();
        if (!window) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && (!window || w->width() * w->height() > window->width() * window->height()))
                    window = w;
        }
        const bool saved = window && window->grab().save(target);
        std::fprintf(stderr, "lunessa-heartbeat: grabbed %s %s\n", saved ? "ok" : "failed", qPrintable(target));
        m_since.restart();
    }

    QString m_folder;
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
    double m_reported = 0;
    bool m_shown = false;
};

class GuiHeartbeatPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "GuiHeartbeat.json")
public:
    // The application deletes what this makes, with itself.
    QObject* create(const QString& key, const QString& specification) override
    {
        return key == QLatin1String("lunessa-heartbeat") ? new GuiHeartbeat(specification) : nullptr;
    }
};

} // namespace

#include "GuiHeartbeat.moc"
