#pragma once

#include <QString>

namespace lunessa {

// The notice shown after an import that added wallpapers: "Imported %n
// wallpapers." for the count, in the current locale with its plural forms.
QString importedWallpapersMessage(int count);

} // namespace lunessa
