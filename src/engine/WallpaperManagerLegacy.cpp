// Stand-ins until the earlier-library and time-based operations are in place:
// no earlier library is offered, and a time-based or light/dark preset is not
// applied (false, nothing changed).

#include "engine/WallpaperManager.h"

namespace lunessa {

void WallpaperManager::refreshLegacyState()
{
    setNeedsLegacyImport(false);
    setCanOfferLegacyImport(false);
    setCanRemoveLegacyLibrary(false);
}

QCoro::Task<bool> WallpaperManager::applyDynamicPreset(SavedPreset preset)
{
    Q_UNUSED(preset);
    co_return false;
}

} // namespace lunessa
