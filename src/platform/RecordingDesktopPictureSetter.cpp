#include "platform/RecordingDesktopPictureSetter.h"

namespace lunessa {

void RecordingDesktopPictureSetter::refuse(quint32 displayID, const QString& reason)
{
    if (reason.isEmpty())
        m_refusals.remove(displayID);
    else
        m_refusals.insert(displayID, reason);
}

QList<DesktopPictureOutcome> RecordingDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    if (beforeEachCall)
        beforeEachCall();
    QList<DesktopPictureOutcome> outcomes;
    for (const DesktopPictureRequest& request : requests) {
        const QString refusal = m_refusals.value(request.screen.displayID);
        if (refusal.isEmpty())
            current.insert(request.screen.displayID, request);
        outcomes.append({request.screen, refusal});
    }
    // Recorded last: a call runs on a worker, and whoever sees it in `calls`
    // must find its pictures in `current` already.
    calls.append(requests);
    return outcomes;
}

} // namespace lunessa
