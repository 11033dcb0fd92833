/*
 * Picks the backend for a desktop session and puts common checks in front of it. create() gets a
 * backend name from detectBackend() and turns it into an object; a name or desktop it cannot serve
 * becomes a setter that refuses with a reason, so callers get an object either way.
 * setDesktopImages() then holds back requests with unusable files, passes the rest to the
 * backend's applyPictures() in one call and puts the answers back at the positions of the original
 * requests. An empty error string means success throughout.
 */
#include "platform/desktop/DesktopPictureSetter.h"

#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "platform/desktop/KdeDesktopPictureSetter.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"
#include "platform/desktop/SwayDesktopPictureSetter.h"
#include "platform/desktop/XfceDesktopPictureSetter.h"
#include "platform/system/SessionBus.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace lunessa {

namespace {

// Returns the first reason that applies, or an empty string for a usable file. The order matters
// for the message: a missing file is also no regular file and would otherwise be reported as
// unreadable. QFileInfo follows symbolic links, so a link counts as what it points to.
QString checkFile(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("no picture file was given");
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return QStringLiteral("the picture path %1 is not absolute").arg(path);
    if (!info.exists())
        return QStringLiteral("the picture file %1 does not exist").arg(path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("the picture file %1 cannot be read").arg(path);
    return {};
}

} // namespace

QList<DesktopPictureOutcome> DesktopPictureSetter::setDesktopImages(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes;
    QList<DesktopPictureRequest> valid;
    // Maps positions in `valid` back to `requests`: with three requests and the second refused it
    // is {0, 2}, so applied[1] lands in outcomes[2].
    QList<qsizetype> validIndex;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const DesktopPictureRequest& r = requests[i];
        QString error = checkFile(r.file);
        // One bad file refuses the whole request, even if the picture for the present is fine;
        // checking stops at the first error, which is the one reported.
        if (error.isEmpty() && !r.darkFile.isEmpty())
            error = checkFile(r.darkFile);
        for (qsizetype k = 0; error.isEmpty() && k < r.schedule.size(); ++k)
            error = checkFile(r.schedule[k].file);
        outcomes.append({r.screen, error});
        if (error.isEmpty()) {
            valid.append(r);
            validIndex.append(i);
        }
    }
    if (valid.isEmpty())
        return outcomes;
    const QList<DesktopPictureOutcome> applied = applyPictures(valid);
    // Answers are matched by position, so backends must keep the order. A missing answer becomes
    // an error, since the empty string appended above would read as success; surplus answers are
    // ignored.
    for (qsizetype k = 0; k < validIndex.size(); ++k) {
        outcomes[validIndex[k]].error = k < applied.size() ? applied[k].error
                                                           : QStringLiteral("the desktop gave no answer for this display");
    }
    return outcomes;
}

QList<DesktopPictureOutcome> DesktopPictureSetter::pendingOutcomes(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes;
    for (const DesktopPictureRequest& r : requests)
        outcomes.append({r.screen, QString()});
    return outcomes;
}

// Changes the caller's list in place and returns a copy of it. Refusals already there keep their
// own reason; `reason` must not be empty, or the entries would still count as set.
QList<DesktopPictureOutcome> DesktopPictureSetter::failRemaining(QList<DesktopPictureOutcome>& outcomes,
                                                                 const QString& reason)
{
    for (DesktopPictureOutcome& o : outcomes) {
        if (o.ok())
            o.error = reason;
    }
    return outcomes;
}

QString DesktopPictureSetter::setDesktopImage(const DesktopPictureRequest& request)
{
    return setDesktopImages({request}).value(0).error;
}

QString DesktopPictureSetter::detectBackend(const QProcessEnvironment& environment, const QString& platformName)
{
    // Wins over the detection below and is not checked here: an unknown name reaches create(),
    // which answers with a setter that refuses by that name.
    QString forced = environment.value(QStringLiteral("LUNESSA_DESKTOP_BACKEND")).trimmed().toLower();
    if (!forced.isEmpty())
        return forced;
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal"))
        return QStringLiteral("recording");
    if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return QStringLiteral("sway");
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                     .toLower()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The first entry known here decides and unknown ones are skipped: `ubuntu:GNOME` is lowered
    // and split, and `ubuntu` already gives "gnome".
    for (const QString& d : desktops) {
        if (d == QLatin1String("kde"))
            return QStringLiteral("kde");
        if (d == QLatin1String("xfce"))
            return QStringLiteral("xfce");
        if (d == QLatin1String("x-cinnamon") || d == QLatin1String("cinnamon"))
            return QStringLiteral("cinnamon");
        if (d == QLatin1String("mate"))
            return QStringLiteral("mate");
        if (d == QLatin1String("sway"))
            return QStringLiteral("sway");
        if (d == QLatin1String("gnome") || d == QLatin1String("gnome-classic") || d == QLatin1String("gnome-flashback")
            || d == QLatin1String("unity") || d == QLatin1String("budgie") || d == QLatin1String("budgie-desktop")
            || d == QLatin1String("pantheon") || d == QLatin1String("ubuntu") || d == QLatin1String("pop"))
            return QStringLiteral("gnome");
    }
    // Wayland sessions often set DISPLAY too, for Xwayland, where a picture on the root window
    // would not show as the desktop. One of these three signs is therefore enough to rule out
    // "x11".
    const bool wayland = environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower() == QLatin1String("wayland")
                         || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
                         || platformName == QLatin1String("wayland");
    if (!wayland && !environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return QStringLiteral("x11");
    return QStringLiteral("unsupported");
}

std::unique_ptr<DesktopPictureSetter> DesktopPictureSetter::create(const Context& context)
{
    return create(detectBackend(context.environment, context.platformName), context);
}

// Names are compared exactly, in the lower case that detectBackend() returns; a caller passing its
// own must match that.
std::unique_ptr<DesktopPictureSetter> DesktopPictureSetter::create(const QString& backendName, const Context& context)
{
    const QString folder = context.composedPictureFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                     + QStringLiteral("/Lunessa/desktop")
                               : context.composedPictureFolder;
    auto runner = std::make_shared<ProcessCommandRunner>();
    // GNOME, Cinnamon and MATE share one class and differ here only in the schema given to it.
    if (backendName == QLatin1String("gnome"))
        return std::make_unique<GnomeDesktopPictureSetter>(GnomeDesktopPictureSetter::gnomeSchema(), runner, folder,
                                                           context.screens);
    if (backendName == QLatin1String("cinnamon"))
        return std::make_unique<GnomeDesktopPictureSetter>(GnomeDesktopPictureSetter::cinnamonSchema(), runner, folder,
                                                           context.screens);
    if (backendName == QLatin1String("mate"))
        return std::make_unique<GnomeDesktopPictureSetter>(GnomeDesktopPictureSetter::mateSchema(), runner, folder,
                                                           context.screens);
    if (backendName == QLatin1String("kde")) {
        // Plasma is scripted over the session bus; asking for one nobody
        // announced would only launch an empty one.
        if (!sessionBusAnnounced(context.environment))
            return std::make_unique<UnsupportedDesktopPictureSetter>(noSessionBusReason());
        return std::make_unique<KdeDesktopPictureSetter>(KdeDesktopPictureSetter::ScriptEvaluator(), context.screens);
    }
    if (backendName == QLatin1String("xfce"))
        return std::make_unique<XfceDesktopPictureSetter>(
            runner, XfceDesktopPictureSetter::xServerMonitorNames(context.environment.value(QStringLiteral("DISPLAY"))));
    if (backendName == QLatin1String("sway"))
        return std::make_unique<SwayDesktopPictureSetter>(runner, context.environment.value(QStringLiteral("SWAYSOCK")));
    if (backendName == QLatin1String("x11"))
        return std::make_unique<RootPixmapDesktopPictureSetter>(context.environment.value(QStringLiteral("DISPLAY")));
    if (backendName == QLatin1String("recording"))
        return std::make_unique<RecordingDesktopPictureSetter>();
    // A forced name such as `foo` gets its own message; "unsupported" falls through to the one
    // that shows XDG_CURRENT_DESKTOP.
    if (backendName != QLatin1String("unsupported"))
        return std::make_unique<UnsupportedDesktopPictureSetter>(
            QStringLiteral("there is no desktop-picture backend named \"%1\"").arg(backendName));
    return std::make_unique<UnsupportedDesktopPictureSetter>(
        QStringLiteral("this desktop offers no way to set desktop pictures that Lunessa knows (XDG_CURRENT_DESKTOP=\"%1\")")
            .arg(context.environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))));
}

// setDesktopImages() checks the files before this runs, so a request with a bad file is refused
// for that and not with m_reason.
QList<DesktopPictureOutcome> UnsupportedDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes;
    for (const DesktopPictureRequest& r : requests)
        outcomes.append({r.screen, m_reason});
    return outcomes;
}

} // namespace lunessa
