/*
 * Initialises libheif once per process, even when first calls come from several threads.
 */
#include "platform/HeifLibrary.h"

#include <libheif/heif.h>

namespace lunessa {

void ensureHeifInitialized()
{
    static const bool initialized = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialized;
}

} // namespace lunessa
