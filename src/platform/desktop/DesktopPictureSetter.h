#pragma once

#include "platform/screens/ScreenSource.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lunessa {

// How a picture fills its display. Slices are rendered at the display's pixel
// size, so for them every mode looks the same; the choice matters only when
// the display changed between render and set.
enum class PictureScaling {
    Fill,     // keep the aspect ratio and cover the display, cropping the overflow
    Stretch,  // scale both axes independently to the display's size
    Fit,      // keep the aspect ratio and show all of the picture
    Center,   // no scaling
};

struct DesktopPictureOptions {
    PictureScaling scaling = PictureScaling::Fill;
    bool operator==(const DesktopPictureOptions&) const = default;
};

// One entry of a display's day schedule: from `dayFraction` (0 midnight,
// 0.5 noon, local time) on, `file` shows, until the next entry; the last entry
// runs on into the first one of the next day.
struct TimedPicture {
    double dayFraction = 0;
    QString file;
    bool operator==(const TimedPicture&) const = default;
};

// One display and the picture it should show.
struct DesktopPictureRequest {
    // The display as the ScreenSource reports it (its real frame, not one pushed
    // apart by bezels): backends find it by displayID or connectorName and
    // place it by frame and pixelSize.
    ScreenInfo screen;
    QString file;        // absolute path of the picture (the light one of a light/dark pair)
    QString darkFile;    // absolute path of the dark-appearance picture; empty: `file` serves both
    DesktopPictureOptions options;
    // A time-of-day wallpaper's pictures in time order, for a desktop that
    // switches them by itself; `file` is the one for the present time. Empty:
    // no schedule. Only given to backends whose followsSchedule() is true.
    QList<TimedPicture> schedule = {};
    bool operator==(const DesktopPictureRequest&) const = default;
};

// What became of one request: set, or refused with an English reason.
struct DesktopPictureOutcome {
    ScreenInfo screen;
    QString error;  // empty: the picture was set
    bool ok() const { return error.isEmpty(); }
    bool operator==(const DesktopPictureOutcome&) const = default;
};

// Sets the desktop picture of displays. One backend per kind of desktop,
// chosen at run time by create().
//
// setDesktopImages() takes every display at once: some desktops show one
// picture across all displays (GNOME's spanned image), and only a call with all
// of them yields the right result in one step. It never stops at the first
// failure: every request gets its own outcome, in request order. A display
// that is not part of a call keeps what it shows wherever the desktop allows it.
class DesktopPictureSetter {
public:
    virtual ~DesktopPictureSetter() = default;

    // "gnome", "cinnamon", "mate", "kde", "xfce", "sway", "x11", "recording" or "unsupported".
    virtual QString backendName() const = 0;

    // True when the desktop shows `darkFile` by itself whenever its appearance
    // is dark. Otherwise a light/dark wallpaper is switched by the caller and
    // the backend gets the one picture of the present appearance.
    virtual bool followsAppearance() const { return false; }
    // True when the desktop switches a request's schedule by itself, Lunessa
    // running or not. Otherwise the caller switches `file` at every boundary.
    virtual bool followsSchedule() const { return false; }
    // Where the desktop forgets the pictures it was given when its session
    // ends (sway, a plain X server): a text that differs from one session to
    // the next, so a new session can be told and given its pictures again.
    // None where a new session shows the pictures of the last one. May ask
    // the desktop: call it once and keep the answer.
    virtual std::optional<QString> pictureSession() const { return std::nullopt; }

    // Checks each request (existing, readable files with absolute paths)
    // and hands the good ones to the backend. One outcome per request, in order.
    QList<DesktopPictureOutcome> setDesktopImages(const QList<DesktopPictureRequest>& requests);

    // One display; returns the reason of a refusal, or an empty string.
    QString setDesktopImage(const DesktopPictureRequest& request);

    // What create() looks at.
    struct Context {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString platformName;  // QGuiApplication::platformName(); "offscreen" picks the recording backend
        // The current screens; backends that need the whole layout (GNOME, KDE)
        // read it here. When empty they use the displays of the call.
        std::function<QList<ScreenInfo>()> screens;
        // Where composed pictures are written; default $XDG_DATA_HOME/Lunessa/desktop.
        QString composedPictureFolder;
    };

    // The backend name for a session: LUNESSA_DESKTOP_BACKEND when set, the
    // recording backend on the offscreen platform, sway when SWAYSOCK is set,
    // then XDG_CURRENT_DESKTOP, then the root window on any other X11 session.
    static QString detectBackend(const QProcessEnvironment& environment, const QString& platformName);
    static std::unique_ptr<DesktopPictureSetter> create(const Context& context);
    static std::unique_ptr<DesktopPictureSetter> create(const QString& backendName, const Context& context);

protected:
    // Called with requests that passed the common checks; returns one outcome per request, in order.
    virtual QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) = 0;

    // For backends that compose one picture of all displays: one outcome per
    // request, in order, each still a success, and the refusal of every request
    // not refused on its own when that one picture cannot be set (returns the outcomes).
    static QList<DesktopPictureOutcome> pendingOutcomes(const QList<DesktopPictureRequest>& requests);
    // The refusal of a desktop that is reached through the session bus when
    // none is announced.
    static QString noSessionBusReason() { return QStringLiteral("no session bus"); }
    static QList<DesktopPictureOutcome> failRemaining(QList<DesktopPictureOutcome>& outcomes, const QString& reason);
};

// A desktop we cannot set pictures on: refuses every request with the reason.
class UnsupportedDesktopPictureSetter : public DesktopPictureSetter {
public:
    explicit UnsupportedDesktopPictureSetter(QString reason) : m_reason(std::move(reason)) {}
    QString backendName() const override { return QStringLiteral("unsupported"); }

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    QString m_reason;
};

} // namespace lunessa
