#include "support/HeapPeak.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// gcc does not ship the header that declares these; libasan exports them.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace lunessa::test {

#if defined(__SANITIZE_ADDRESS__)
namespace {

// Plain thread-locals: the hooks run inside the allocator and must not
// allocate themselves.
thread_local bool counting = false;
thread_local qint64 live = 0;
thread_local qint64 peak = 0;

void onMalloc(const volatile void*, std::size_t size)
{
    if (!counting)
        return;
    live += qint64(size);
    if (live > peak)
        peak = live;
}

void onFree(const volatile void* pointer)
{
    if (counting && pointer)
        live -= qint64(__sanitizer_get_allocated_size(pointer));
}

} // namespace

std::optional<qint64> peakHeapBytes(const std::function<void()>& body)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!installed)
        return std::nullopt;
    live = 0;
    peak = 0;
    counting = true;
    try {
        body();
    } catch (...) {
        counting = false;
        throw;
    }
    counting = false;
    return peak;
}
#else
std::optional<qint64> peakHeapBytes(const std::function<void()>& body)
{
    body();
    return std::nullopt;
}
#endif

} // namespace lunessa::test
