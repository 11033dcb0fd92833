/*
 * Gives the onboarding tests a ready set of objects: a WallpaperManager over two simulated
 * screens, settings over in-memory defaults, navigation, a hand-driven clock and a host window.
 * SetUp() connects them, and the manager gets plain pointers to the clock and settings. Members
 * are therefore declared in dependency order, so that the manager is destroyed before what it
 * points to.
 */
#pragma once

#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "model/PresetStore.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/Clock.h"
#include "platform/system/UserDefaults.h"
#include "support/RecordingWorkspace.h"
#include "support/SimulatedScreenSource.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <memory>

namespace lunessa::test {

// Pixel size equals the frame size, so such a screen has one pixel per point.
inline ScreenInfo screen(quint32 id, QRectF frame)
{
    ScreenInfo s;
    s.displayID = id;
    s.frame = frame;
    s.pixelSize = frame.size().toSize();
    s.localizedName = QStringLiteral("Display %1").arg(id);
    s.connectorName = QStringLiteral("OUT-%1").arg(id);
    return s;
}

// The shared objects the onboarding views work with: an engine over simulated
// screens, navigation, in-memory settings and a manual clock; plus a window
// to host the views.
class OnboardingFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<SimulatedScreenSource> screens = std::make_shared<SimulatedScreenSource>();
    // Shared by settings and the manager, so a test can look here for what a setting has stored.
    // It must be declared before settings, which is built from it.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    AppSettings settings{defaults};
    ManualClock clock;
    AppNavigation navigation;
    std::unique_ptr<WallpaperManager> manager;
    QWidget window;

    void SetUp() override
    {
        // The second screen starts at x = 1920, exactly where the first ends.
        screens->setScreens({screen(1, {0, 0, 1920, 1080}), screen(2, {1920, 0, 1280, 1024})});
        WallpaperManager::Services s;
        s.screens = screens;
        s.desktop = std::make_shared<RecordingDesktopPictureSetter>();
        s.workspace = std::make_shared<RecordingWorkspace>();
        s.clock = &clock;
        s.settings = &settings;
        s.defaults = defaults;
        manager = std::make_unique<WallpaperManager>(s, PresetStore(dir.path()));
        window.resize(1000, 760);
    }

    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }
};

} // namespace lunessa::test
