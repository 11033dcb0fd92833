/*
 * Passes the count to the translation lookup, which words the notice.
 */
#include "model/ImportedWallpapersMessage.h"

#include "platform/system/Translations.h"

namespace lunessa {

QString importedWallpapersMessage(int count)
{
    return tr("Imported %n wallpapers.", count);
}

} // namespace lunessa
