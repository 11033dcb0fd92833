/*
 * Counts the pass that is running and remembers a refused start. tryEnter raises the count on the
 * gate's thread; the producer's Releaser later posts leave, which lowers it.
 */
#include "gallery/ThumbnailPassGate.h"

#include "platform/system/WorkerRun.h"

#include <algorithm>

namespace lunessa {

ThumbnailPassGate::ThumbnailPassGate(QObject* parent)
    : QObject(parent)
    , m_releaser(std::make_shared<Releaser>(this))
{
}

ThumbnailPassGate::~ThumbnailPassGate()
{
    // Waits for a release in progress; later ones find no gate.
    m_releaser->forget();
}

void ThumbnailPassGate::Releaser::release()
{
    std::lock_guard lock(m_mutex);
    // Posting under the lock keeps the destructor from finishing meanwhile. Qt drops a call still
    // queued when the gate is destroyed.
    if (ThumbnailPassGate* gate = m_gate)
        QMetaObject::invokeMethod(gate, HandedOver([gate] { gate->leave(); }), Qt::QueuedConnection);
}

void ThumbnailPassGate::Releaser::forget()
{
    std::lock_guard lock(m_mutex);
    m_gate = nullptr;
}

void ThumbnailPassGate::setHolding(bool holding)
{
    if (m_isHolding == holding)
        return;
    m_isHolding = holding;
    Q_EMIT isHoldingChanged(holding);
}

void ThumbnailPassGate::setOutstanding(int outstanding)
{
    if (m_outstanding == outstanding)
        return;
    m_outstanding = outstanding;
    Q_EMIT outstandingChanged(outstanding);
}

bool ThumbnailPassGate::tryEnter()
{
    if (m_outstanding < 1) {
        setHolding(false);
        setOutstanding(m_outstanding + 1);
        return true;
    }
    setHolding(true);
    return false;
}

void ThumbnailPassGate::leave()
{
    // An unmatched leave keeps the count at 0, not -1, which would let two passes in.
    setOutstanding(std::max(m_outstanding - 1, 0));
}

} // namespace lunessa
