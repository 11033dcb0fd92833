#pragma once

#include "platform/desktop/DesktopPictureSetter.h"

namespace lunessa {

// Any other X11 session (a plain window manager): the picture of the root
// window. All slices are drawn into one pixmap the size of the root, each on
// its RandR monitor (matched by monitor name or output name); displays not in
// the call keep their part of the current root pixmap. The pixmap is set on
// our own X connection as the root's background and published in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID, the previous one is freed by the usual
// convention (its owner is killed when both properties name it), and the
// connection closes with RetainPermanent so the pixmap outlives it.
//
// A desktop window drawn over the root (a file manager's desktop) hides it.
class RootPixmapDesktopPictureSetter : public DesktopPictureSetter {
public:
    // `displayName` as for XOpenDisplay; empty: $DISPLAY.
    explicit RootPixmapDesktopPictureSetter(QString displayName = {});

    QString backendName() const override { return QStringLiteral("x11"); }
    // The root's picture lasts as long as the X server: a token of ours on
    // the root window (made on first asking) names the server's life.
    std::optional<QString> pictureSession() const override;

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    QString m_displayName;
};

} // namespace lunessa
