/*
 * Looks the tray icon up by theme name, with a bundled fallback.
 */
#include "app/TrayIcon.h"

namespace lunessa {

QIcon trayIconImage()
{
    return QIcon::fromTheme(QLatin1String(trayIconName), QIcon(QStringLiteral(":/app/lunessa-symbolic.svg")));
}

} // namespace lunessa
