#pragma once

#include <atomic>
#include <cstdint>

namespace lunessa {

// How far the reads of one watcher have got: a long decode ticks it as its
// rows, strips or tiles come in, so that whoever watches for a read that
// hangs can tell a slow read that moves from one that is stuck.
struct ReadProgress {
    std::atomic<std::uint64_t> ticks{0};
};

// Ticks the progress the calling thread reads for (ReadProgressScope);
// nothing when it reads for nobody. Cheap enough for every few rows.
void noteReadProgress();

// While it lives, noteReadProgress() on this thread ticks `progress`.
class ReadProgressScope {
public:
    explicit ReadProgressScope(ReadProgress* progress);
    ~ReadProgressScope();
    ReadProgressScope(const ReadProgressScope&) = delete;
    ReadProgressScope& operator=(const ReadProgressScope&) = delete;

private:
    ReadProgress* m_previous;
};

} // namespace lunessa
