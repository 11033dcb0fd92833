/*
 * Records picture requests in memory instead of changing a desktop, and refuses displays marked
 * with a reason. One mutex guards the calls, the current pictures and the refusals, so a thread
 * can poll through the accessors while a worker applies.
 */
#include "platform/desktop/RecordingDesktopPictureSetter.h"

namespace lunessa {

void RecordingDesktopPictureSetter::refuse(quint32 displayID, const QString& reason)
{
    const std::lock_guard lock(m_mutex);
    if (reason.isEmpty())
        m_refusals.remove(displayID);
    else
        m_refusals.insert(displayID, reason);
}

qsizetype RecordingDesktopPictureSetter::callCount() const
{
    const std::lock_guard lock(m_mutex);
    return calls.size();
}

QList<QList<DesktopPictureRequest>> RecordingDesktopPictureSetter::recordedCalls() const
{
    const std::lock_guard lock(m_mutex);
    return calls;
}

QHash<quint32, DesktopPictureRequest> RecordingDesktopPictureSetter::currentPictures() const
{
    const std::lock_guard lock(m_mutex);
    return current;
}

QList<DesktopPictureOutcome> RecordingDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    // Runs before the mutex is taken, so a hook that blocks does not stop other threads from
    // polling or calling refuse().
    if (beforeEachCall)
        beforeEachCall();
    const std::lock_guard lock(m_mutex);
    QList<DesktopPictureOutcome> outcomes;
    for (const DesktopPictureRequest& request : requests) {
        // Empty for a display without a refusal. A refused display keeps its earlier picture in
        // `current`.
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
