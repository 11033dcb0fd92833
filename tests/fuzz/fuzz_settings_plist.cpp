// The settings file's bytes as the store reads them at start-up (XML or
// binary property list), then written back as the store would write them.
#include "FuzzSupport.h"

#include "platform/system/UserDefaults.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    if (const auto values = UserDefaults::decode(fuzz::bytesOf(data, size))) {
        // What was read must write back, and read again.
        (void)UserDefaults::decode(UserDefaults::encode(*values));
    }
    return 0;
}
