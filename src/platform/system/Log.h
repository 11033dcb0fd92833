#pragma once

#include <QLoggingCategory>

// The log categories of the application. Failures are logged at warning or
// critical level, state changes at info level.
Q_DECLARE_LOGGING_CATEGORY(lcWallpaper)  // "wallpaper": engine, preset library, display watch
Q_DECLARE_LOGGING_CATEGORY(lcSharing)    // "sharing": archive export and import
Q_DECLARE_LOGGING_CATEGORY(lcGallery)    // "gallery": thumbnails and the gallery screen
Q_DECLARE_LOGGING_CATEGORY(lcDisplays)   // "displays": configuration transactions
Q_DECLARE_LOGGING_CATEGORY(lcMigration)  // "migration": the earlier program's library
