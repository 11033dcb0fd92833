// The time-of-day and light/dark metadata property lists of dynamic pictures.
#include "FuzzSupport.h"

#include "engine/DynamicMetadata.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    (void)decodeDynamicMetadata(bytes);
    (void)decodeAppearanceInfo(bytes);
    return 0;
}
