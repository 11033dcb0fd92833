/*
 * Pins the message wording for a single wallpaper and for several, with counts 1 and 3.
 */
#include "model/ImportedWallpapersMessage.h"

#include <gtest/gtest.h>

using namespace lunessa;

TEST(ImportedWallpapersMessage, UsesThePluralFormOfTheCount)
{
    EXPECT_EQ(importedWallpapersMessage(1), QStringLiteral("Imported 1 wallpaper."));
    EXPECT_EQ(importedWallpapersMessage(3), QStringLiteral("Imported 3 wallpapers."));
}
