#pragma once

#include <QObject>

namespace lunessa {

// Tells when the desktop dropped the pictures it was given, so they can be
// set again. The base watches nothing; a desktop that can lose them (sway's
// reload) has its own.
class DesktopPictureWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts watching; nothing once started.
    virtual void start() {}

Q_SIGNALS:
    void picturesDropped();
};

} // namespace lunessa
