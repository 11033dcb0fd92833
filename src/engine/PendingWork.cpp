/*
 * Keeps a map of running work under rising ids, where each Hold owns one entry and removes it when
 * destroyed or overwritten.
 */
#include "engine/PendingWork.h"

#include <utility>

namespace lunessa {

PendingWork::PendingWork(QObject* parent)
    : QObject(parent)
{
}

PendingWork::~PendingWork() = default;

PendingWork::Hold::Hold(Hold&& other) noexcept
    : m_owner(std::move(other.m_owner))
    , m_id(std::exchange(other.m_id, 0))
{
}

PendingWork::Hold& PendingWork::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // The work held so far ends first, otherwise its entry would stay in the map.
        release();
        m_owner = std::move(other.m_owner);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

PendingWork::Hold::~Hold()
{
    release();
}

void PendingWork::Hold::release()
{
    if (m_id != 0 && m_owner)
        m_owner->release(m_id);
    m_id = 0;
    m_owner = nullptr;
}

PendingWork::Hold PendingWork::hold(const QString& what)
{
    // Ids start at 1 because 0 marks an empty Hold; rising ids also keep the map oldest first.
    const quint64 id = ++m_next;
    m_running.emplace(id, what);
    Q_EMIT changed();
    return Hold(this, id);
}

QStringList PendingWork::unfinished() const
{
    QStringList names;
    for (const auto& [id, what] : m_running)
        names.append(what);
    return names;
}

void PendingWork::release(quint64 id)
{
    if (m_running.erase(id) > 0)
        Q_EMIT changed();
}

} // namespace lunessa
