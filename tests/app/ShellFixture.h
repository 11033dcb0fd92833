#pragma once

// The shell's tests run on the real engine over simulated screens and the
// recording desktop (the engine fixture), so what they see is what the
// application's screens see.

#include "engine/WallpaperEngineFixture.h"

namespace lunessa::testing {

// A preset that only names its image (nothing is stored).
inline SavedPreset namedPreset(const QString& name, bool isDynamic = false, bool isAppearanceBased = false)
{
    SavedPreset p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.imageFilename = name + QStringLiteral(".png");
    p.isDynamic = isDynamic;
    p.isAppearanceBased = isAppearanceBased;
    return p;
}

} // namespace lunessa::testing
