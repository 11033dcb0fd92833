/*
 * Keeps one progress pointer per thread; scopes save and restore it, so nested ones must end in
 * reverse order on their own thread.
 */
#include "platform/system/ReadProgress.h"

namespace lunessa {

namespace {

thread_local ReadProgress* current = nullptr;

} // namespace

void noteReadProgress()
{
    if (current)
        current->ticks.fetch_add(1, std::memory_order_relaxed);
}

ReadProgressScope::ReadProgressScope(ReadProgress* progress)
    : m_previous(current)
{
    current = progress;
}

ReadProgressScope::~ReadProgressScope()
{
    current = m_previous;
}

} // namespace lunessa
