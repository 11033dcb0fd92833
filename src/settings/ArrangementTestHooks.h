#pragma once

#include <functional>

namespace lunessa {

// What the Displays tab uses of the arrangement test (the test pattern on
// every display that the user lines up with the arrow keys). The tab gets one
// set of these when it is made and never looks further into the test;
// SettingsHooks::standard() makes them over an ArrangementTest.
//
// A tab without `start` shows "Check Arrangement…" disabled.
struct ArrangementTestHooks {
    // Starts the test (the tab calls it from "Check Arrangement…").
    std::function<void()> start;
    // Whether the test is running now.
    std::function<bool()> isRunning;
    // Installs the handler the test calls once when it ends: true when a
    // changed arrangement was kept (and stored). The tab installs it each time
    // it appears. The test's running state changing is reported to
    // DisplaysSettingsModel::arrangementRunningChanged().
    std::function<void(std::function<void(bool kept)>)> setOnFinish;
};

} // namespace lunessa
