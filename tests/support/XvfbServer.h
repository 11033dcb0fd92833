#pragma once

#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace lunessa::test {

// A private virtual X server for tests that need real RandR behaviour.
// Started with -displayfd (free display number) and -noreset (keeps RandR
// monitors when the last client leaves); killed when the object goes away.
class XvfbServer {
public:
    struct Monitor {
        QString name;   // must not equal an output name ("screen")
        QRect rect;     // pixels in root-window coordinates
        QSize mm;       // physical size; decides the DPI Qt reports
    };

    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts a server whose root (and largest possible framebuffer) is `screen`.
    // Returns false with the reason when Xvfb is missing or does not come up.
    bool start(QSize screen, QString* whyNot = nullptr);

    // ":N", for DISPLAY or XOpenDisplay.
    QString display() const { return m_display; }

    // Replaces the RandR monitors. The first monitor claims the only output
    // ("screen"), so the automatic whole-screen monitor goes away.
    bool setMonitors(const QList<Monitor>& monitors, QString* whyNot = nullptr);

    // Creates (or replaces) the EDID property of an output, as a display's
    // driver would; Xvfb's only output is "screen".
    bool setOutputEdid(const QString& output, const QByteArray& edid, QString* whyNot = nullptr);

    // Adds a mode to the server and, when `output` is not empty, offers it on
    // that output. `modeline` is xrandr's, e.g.
    // "148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync".
    bool addMode(const QString& name, const QString& modeline, const QString& output, QString* whyNot = nullptr);

    // Runs a program (xrandr, xwd, ...) against this server; returns its exit code.
    int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_display;
    QStringList m_monitorNames;
};

} // namespace lunessa::test
