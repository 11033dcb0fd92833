#pragma once

#include "platform/desktop/DesktopPictureSetter.h"

#include <QList>
#include <QMutex>

#include <atomic>
#include <memory>
#include <optional>

namespace lunessa {

// Desktop calls run on workers, so an apply and a picture switch could reach
// the desktop at once, and a switch issued before an apply could land after
// it and bring back the old picture. The gate lets one call through at a time
// and tells a switch whether an apply began since it was issued.
struct DesktopCallGate {
    QMutex mutex;
    std::atomic<quint64> appliesBegun{0};

    // An apply's call: always made.
    QList<DesktopPictureOutcome> apply(DesktopPictureSetter& desktop, const QList<DesktopPictureRequest>& requests)
    {
        const QMutexLocker lock(&mutex);
        return desktop.setDesktopImages(requests);
    }
    // A switch's call: nothing when an apply began after `appliesSeen`.
    std::optional<QList<DesktopPictureOutcome>> switchPictures(DesktopPictureSetter& desktop,
                                                               const QList<DesktopPictureRequest>& requests,
                                                               quint64 appliesSeen)
    {
        const QMutexLocker lock(&mutex);
        if (appliesBegun.load() != appliesSeen)
            return std::nullopt;
        return desktop.setDesktopImages(requests);
    }
};

} // namespace lunessa
