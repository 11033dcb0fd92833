#pragma once

#include "platform/desktop/DesktopPictureSetter.h"

#include <QDBusConnection>

#include <functional>

namespace lunessa {

// KDE Plasma: one picture per screen, set by a script that plasmashell runs
// (org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript). The
// script finds each screen's desktops (one per activity) by the screen's
// geometry relative to the top-left corner of all screens, so it does not
// depend on where the desktop puts its origin; geometries in points and in
// device pixels are both tried. It prints one line per display it set, and the
// displays it did not find are refused.
//
// Plasma 5 has no light/dark pair: the light picture is set.
class KdeDesktopPictureSetter : public DesktopPictureSetter {
public:
    struct ScriptReply {
        QString output;  // what the script printed
        QString error;   // empty: the script ran
    };
    using ScriptEvaluator = std::function<ScriptReply(const QString& script)>;

    // `evaluate` defaults to the session bus call; `screens` gives the whole layout.
    explicit KdeDesktopPictureSetter(ScriptEvaluator evaluate = {}, std::function<QList<ScreenInfo>()> screens = {});

    QString backendName() const override { return QStringLiteral("kde"); }

    // The script for these requests; `layout` holds every connected screen.
    static QString script(const QList<DesktopPictureRequest>& requests, const QList<ScreenInfo>& layout);
    // The org.kde.image FillMode for a scaling mode (Qt Quick Image.fillMode values).
    static int fillMode(PictureScaling scaling);
    // Runs scripts through plasmashell on `bus`.
    static ScriptEvaluator evaluatorOn(QDBusConnection bus);

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    ScriptEvaluator m_evaluate;
    std::function<QList<ScreenInfo>()> m_screens;
};

} // namespace lunessa
