#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QList>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QSize>
#include <QString>

#include <memory>

namespace lunessa {

// One connected screen as the platform reports it.
struct ScreenInfo {
    quint32 displayID = 0;          // stable non-zero ID (hash of the display key); 0 = none
    QRectF frame;                   // points, global space, y up, origin at the main display's lower-left corner
    QSize pixelSize;                // the screen's size in device pixels
    double backingScaleFactor = 1.0; // pixels per point
    QColorSpace colorSpace = QColorSpace(QColorSpace::SRgb);
    QString localizedName;          // the name shown to the user
    QString connectorName;          // the platform's output name ("DP-1", "HDMI-1", ...)
    QByteArray edid;                // raw EDID bytes, empty when unknown
    QRect nativeRect;               // the screen in the platform's own space: X root-window pixels
                                    // (y down) on X11, Qt's logical geometry elsewhere
    QSizeF physicalSize;            // visible area in millimetres; (0, 0) when unknown

    bool operator==(const ScreenInfo&) const = default;
};

// Turns a rectangle of the platform's y-down space into the screen-frame
// space: y up, origin at the lower-left corner of `main`.
inline QRectF frameInScreenSpace(const QRectF& rect, const QRectF& main)
{
    return QRectF(rect.x() - main.x(), main.bottom() - rect.bottom(), rect.width(), rect.height());
}

// The connected screens in the platform's order (main display first; one
// screen per set of mirrored displays), and one signal whenever anything about
// them changed. PlatformScreenSource is the backend of a running session.
class ScreenSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenSource() override = default;
    virtual QList<ScreenInfo> screens() const = 0;

Q_SIGNALS:
    void screensChanged();
};

} // namespace lunessa
