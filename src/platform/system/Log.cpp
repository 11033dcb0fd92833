/*
 * Defines the log categories; debug messages are off by default, info and above are on.
 */
#include "platform/system/Log.h"

Q_LOGGING_CATEGORY(lcWallpaper, "wallpaper", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSharing, "sharing", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGallery, "gallery", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDisplays, "displays", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMigration, "migration", QtInfoMsg)
