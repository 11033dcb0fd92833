#include "gallery/ThumbnailPassGate.h"

#include <algorithm>

namespace lunessa {

ThumbnailPassGate::ThumbnailPassGate(QObject* parent)
    : QObject(parent)
{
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
    setOutstanding(std::max(m_outstanding - 1, 0));
}

} // namespace lunessa
