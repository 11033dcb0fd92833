#pragma once

#include "platform/desktop/DesktopPictureSetter.h"

#include <QHash>

#include <functional>
#include <mutex>

namespace lunessa {

// Keeps what it was asked to set, for tests and the offscreen platform.
// A display can be made to refuse with a reason.
class RecordingDesktopPictureSetter : public DesktopPictureSetter {
public:
    QString backendName() const override { return QStringLiteral("recording"); }
    bool followsAppearance() const override { return switchesAppearance; }
    bool followsSchedule() const override { return switchesSchedule; }
    std::optional<QString> pictureSession() const override { return session; }

    // What the recorded desktop switches by itself (like GNOME: both).
    bool switchesAppearance = false;
    bool switchesSchedule = false;
    // Set: the recorded desktop forgets its pictures when this session ends.
    std::optional<QString> session;

    // Every call's requests (after the common checks), in order.
    QList<QList<DesktopPictureRequest>> calls;
    // The picture each display shows now, by display ID.
    QHash<quint32, DesktopPictureRequest> current;

    // Run at the start of every call, on the caller's thread (a test holds a
    // call in progress with it).
    std::function<void()> beforeEachCall;

    // Calls run on workers while a test polls from its own thread: poll through
    // these (they lock); read `calls` and `current` directly once a poll saw the call.
    qsizetype callCount() const;
    QList<QList<DesktopPictureRequest>> recordedCalls() const;
    QHash<quint32, DesktopPictureRequest> currentPictures() const;

    // Requests for this display ID are refused with `reason` (empty: accepted again).
    void refuse(quint32 displayID, const QString& reason);

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    QHash<quint32, QString> m_refusals;
    mutable std::mutex m_mutex;
};

} // namespace lunessa
