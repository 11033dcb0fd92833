#pragma once

#include "platform/CommandRunner.h"
#include "platform/DesktopPictureSetter.h"

#include <memory>

namespace lunessa {

// Xfce (xfdesktop): one picture per monitor through xfconf, channel
// xfce4-desktop, properties /backdrop/screen0/monitor<output>/workspace<N>/
// last-image and image-style, for every workspace: those the channel already
// lists for the monitor and 0 .. workspace_count - 1 of the window manager.
// Xfce has no light/dark pair: the light picture is set.
class XfceDesktopPictureSetter : public DesktopPictureSetter {
public:
    explicit XfceDesktopPictureSetter(std::shared_ptr<CommandRunner> runner);

    QString backendName() const override { return QStringLiteral("xfce"); }

    // xfdesktop's image-style value for a scaling mode.
    static int imageStyle(PictureScaling scaling);

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    std::shared_ptr<CommandRunner> m_runner;
};

} // namespace lunessa
