// The update feed document.
#include "FuzzSupport.h"

#include "platform/network/Updater.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

// There is no catch here: an exception leaving parse() would end the run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)lunessa::UpdateFeed::parse(lunessa::fuzz::bytesOf(data, size));
    return 0;
}
