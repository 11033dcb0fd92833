// The presets file (also the archive's presets entry and the earlier library's).
#include "FuzzSupport.h"

#include "model/PresetJson.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    try {
        const QList<SavedPreset> presets = decodePresetList(fuzz::bytesOf(data, size));
        // What was read must write back.
        (void)encodePresetList(presets);
    } catch (const std::exception&) {
    }
    return 0;
}
