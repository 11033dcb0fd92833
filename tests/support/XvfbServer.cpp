/*
 * Runs an Xvfb server and shapes its monitors, modes and EDID for tests. start() launches it and
 * learns the display number through a file; the other methods reach the server by that number, so
 * they need a successful start(). Monitors and modes are set by running xrandr through run(),
 * while setOutputEdid() talks to the server with Xlib. The destructor stops the server.
 */
#include "support/XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <fcntl.h>
#include <unistd.h>

namespace lunessa::test {

XvfbServer::~XvfbServer()
{
    if (m_process) {
        m_process->terminate();
        // terminate() only asks; a server still there after three seconds is killed.
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool XvfbServer::start(QSize screen, QString* whyNot)
{
    auto fail = [&](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return fail(QStringLiteral("Xvfb is not installed"));
    m_dir = std::make_unique<QTemporaryDir>();
    const QString displayFile = m_dir->filePath(QStringLiteral("display"));

    // Xvfb writes the display number to the file descriptor given with
    // -displayfd once it accepts connections; hand it an opened file.
    const int fd = ::open(QFile::encodeName(displayFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot create the display-number file"));
    m_process = std::make_unique<QProcess>();
    // With both channels merged, the reason given for an early exit holds whatever Xvfb printed.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before Xvfb is executed and puts the file at descriptor 3, the number that
    // -displayfd names below.
    m_process->setChildProcessModifier([fd] { ::dup2(fd, 3); });
    // Without -noreset the server would reset when its last client leaves, and what a short xrandr
    // run had set would be lost.
    m_process->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    ::close(fd);
    if (!m_process->waitForStarted(5000))
        return fail(QStringLiteral("Xvfb did not start"));

    QElapsedTimer timer;
    timer.start();
    QFile file(displayFile);
    while (timer.elapsed() < 15000) {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray number = file.readAll().trimmed();
            file.close();
            // An empty file means that the number is not written yet; "99" and a line feed become
            // ":99".
            if (!number.isEmpty()) {
                m_display = QStringLiteral(":") + QString::fromLatin1(number);
                return true;
            }
        }
        // A server that has exited will not report a number, so this fails at once with its output
        // instead of using up the 15 seconds.
        if (m_process->state() == QProcess::NotRunning)
            return fail(QStringLiteral("Xvfb exited: ") + QString::fromLocal8Bit(m_process->readAll()));
        QThread::msleep(20);
    }
    return fail(QStringLiteral("Xvfb did not report a display number in time"));
}

// Returns the program's exit code, or -1 if it did not start, took over 30 seconds or crashed. In
// the first two cases the output is left untouched.
int XvfbServer::run(const QString& program, const QStringList& arguments, QByteArray* output) const
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool XvfbServer::setMonitors(const QList<Monitor>& monitors, QString* whyNot)
{
    // Removes the monitors that the previous call added; failures here are ignored.
    for (const QString& name : std::as_const(m_monitorNames))
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), name});
    m_monitorNames.clear();
    bool first = true;
    for (const Monitor& m : monitors) {
        // Pixels and millimetres alternate: 1920x1080 pixels of 527x296 mm at (1920, 0) give
        // "1920/527x1080/296+1920+0".
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(m.rect.width())
                                     .arg(m.mm.width())
                                     .arg(m.rect.height())
                                     .arg(m.mm.height())
                                     .arg(m.rect.x())
                                     .arg(m.rect.y());
        QByteArray out;
        // RandR takes an output away from other monitors when a new one claims it, and deletes a
        // monitor left without outputs that way. So only the first gets the output "screen".
        const int rc = run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), m.name, geometry,
                                                      first ? QStringLiteral("screen") : QStringLiteral("none")},
                           &out);
        if (rc != 0) {
            if (whyNot)
                *whyNot = QStringLiteral("xrandr --setmonitor %1 failed: %2").arg(m.name, QString::fromLocal8Bit(out));
            return false;
        }
        // Recorded one by one, so after a failure halfway the next call still deletes those
        // already made.
        m_monitorNames << m.name;
        first = false;
    }
    return true;
}

bool XvfbServer::setOutputEdid(const QString& output, const QByteArray& edid, QString* whyNot)
{
    auto fail = [&](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    Display* dpy = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!dpy)
        return fail(QStringLiteral("cannot connect to ") + m_display);
    bool found = false;
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy))) {
        for (int i = 0; i < res->noutput && !found; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
            if (info && QString::fromLatin1(info->name, info->nameLen) == output) {
                const Atom atom = XInternAtom(dpy, "EDID", False);
                // The format of 8 makes the items single bytes, so the count is the array's size;
                // an earlier EDID is replaced.
                XRRChangeOutputProperty(dpy, res->outputs[i], atom, XA_INTEGER, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(edid.constData()), int(edid.size()));
                found = true;
            }
            if (info)
                XRRFreeOutputInfo(info);
        }
        XRRFreeScreenResources(res);
    }
    // Xlib buffers requests; this waits until the server has handled the change, so programs
    // started afterwards see it.
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return found ? true : fail(QStringLiteral("no output named ") + output);
}

bool XvfbServer::addMode(const QString& name, const QString& modeline, const QString& output, QString* whyNot)
{
    QByteArray out;
    QStringList args{QStringLiteral("--newmode"), name};
    // xrandr expects each timing value as its own argument; runs of spaces add no empty ones.
    args += modeline.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (run(QStringLiteral("xrandr"), args, &out) != 0) {
        if (whyNot)
            *whyNot = QStringLiteral("xrandr --newmode failed: ") + QString::fromLocal8Bit(out);
        return false;
    }
    // A mode must be defined before it can be attached to an output; with an empty output name it
    // is only defined.
    if (!output.isEmpty() && run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), output, name}, &out) != 0) {
        if (whyNot)
            *whyNot = QStringLiteral("xrandr --addmode failed: ") + QString::fromLocal8Bit(out);
        return false;
    }
    return true;
}

} // namespace lunessa::test
