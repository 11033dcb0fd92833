#pragma once

#include "platform/desktop/DesktopPictureSetter.h"
#include "platform/system/CommandRunner.h"

#include <memory>

namespace lunessa {

// sway: `swaymsg output NAME bg FILE MODE`, one output at a time. It lasts for
// the session; sway has no light/dark pair, so the light picture is set.
//
// swaymsg joins its arguments into one command line that sway parses again
// and whose file argument goes through shell-like word expansion, so paths and
// output names with characters that parsing would interpret are refused.
class SwayDesktopPictureSetter : public DesktopPictureSetter {
public:
    // `socketPath`: sway's IPC socket ($SWAYSOCK), which tells its sessions apart.
    explicit SwayDesktopPictureSetter(std::shared_ptr<CommandRunner> runner, QString socketPath = {});

    QString backendName() const override { return QStringLiteral("sway"); }
    // sway starts every session without the pictures of the last one.
    std::optional<QString> pictureSession() const override;

    static QString backgroundMode(PictureScaling scaling);

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    std::shared_ptr<CommandRunner> m_runner;
    QString m_socketPath;
};

} // namespace lunessa
