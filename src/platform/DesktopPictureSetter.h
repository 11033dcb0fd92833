#pragma once

#include "platform/ScreenSource.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>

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

// One display and the picture it should show.
struct DesktopPictureRequest {
    // The display as the ScreenSource reports it (its real frame, not one pushed
    // apart by bezels): backends find it by displayID or connectorName and
    // place it by frame and pixelSize.
    ScreenInfo screen;
    QString file;        // absolute path of the picture (the light one of a light/dark pair)
    QString darkFile;    // absolute path of the dark-appearance picture; empty: `file` serves both
    DesktopPictureOptions options;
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

    // Checks each request (an existing, readable file with an absolute path)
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
