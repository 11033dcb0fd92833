#pragma once

#include "platform/desktop/DesktopPictureSetter.h"
#include "platform/system/CommandRunner.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lunessa {

struct RandrSnapshot;

// Xfce (xfdesktop): one picture per monitor through xfconf, channel
// xfce4-desktop, properties /backdrop/screen0/monitor<output>/workspace<N>/
// last-image and image-style, for every workspace: those the channel already
// lists for the monitor and 0 .. workspace_count - 1 of the window manager.
// Xfce has no light/dark pair: the light picture is set.
//
// xfdesktop draws on the monitors GTK gives it, named after their RandR
// output; it takes properties for any other name without complaint and shows
// them nowhere. Its own listing is no guide (on a fresh profile it may list
// only its first monitor for a long time while drawing all of them), so a
// display is set only when a monitor of the X server has an output of that
// name first (GTK's name for it). xfconf answers over the session bus:
// without one every display fails.
class XfceDesktopPictureSetter : public DesktopPictureSetter {
public:
    // The names xfdesktop can know the X server's displays by; none when the
    // server cannot be read.
    using MonitorNames = std::function<std::optional<QStringList>()>;

    XfceDesktopPictureSetter(std::shared_ptr<CommandRunner> runner, MonitorNames monitorNames);
    // The names of the X server `displayName` (empty: $DISPLAY), read at each call.
    static MonitorNames xServerMonitorNames(const QString& displayName);
    // The first output of each monitor that has one.
    static QStringList monitorNames(const RandrSnapshot& snapshot);

    QString backendName() const override { return QStringLiteral("xfce"); }

    // xfdesktop's image-style value for a scaling mode.
    static int imageStyle(PictureScaling scaling);

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    std::shared_ptr<CommandRunner> m_runner;
    MonitorNames m_monitorNames;
};

} // namespace lunessa
