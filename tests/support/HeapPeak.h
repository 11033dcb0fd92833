#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace lunessa::test {

// The most heap memory `body` holds at once beyond what it started with,
// counted on the calling thread only (what other threads allocate meanwhile is
// left out), in bytes as requested of the allocator. It needs the allocator
// hooks of AddressSanitizer, which the test build has; elsewhere nothing.
std::optional<qint64> peakHeapBytes(const std::function<void()>& body);

} // namespace lunessa::test
