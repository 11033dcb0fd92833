#pragma once

#include "platform/desktop/LoginItem.h"
#include "settings/ArrangementTestHooks.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lunessa {

class DisplaysSettingsTab;

// The pieces of other parts of the application that the settings window
// calls and that it does not own: the folder panels for the earlier library
// (the gallery's), the arrangement test, and the login item.
struct SettingsHooks {
    // The panel for a folder to import from: starts in startFolder; none when
    // cancelled. Without it, "Import…" does nothing.
    std::function<std::optional<QString>(const QString& startFolder, QWidget* parent)> chooseLegacyImportFolder;
    // The panel for a folder to move to the Trash: returns the folder only when
    // `accepts` takes it; none when cancelled or refused. Without it,
    // "Remove…" does nothing.
    std::function<std::optional<QString>(const QString& startFolder, const std::function<bool(const QString&)>& accepts,
                                         QWidget* parent)>
        chooseLegacyRemovalFolder;
    // Makes the arrangement test of a new Displays tab (which may own it).
    // Without it, the tab has no arrangement test.
    std::function<ArrangementTestHooks(DisplaysSettingsTab& tab)> makeArrangementTest;
    // The application's login item; none: LoginItem::forApplication().
    std::shared_ptr<LoginItem> loginItem;

    // The application's own: the gallery's folder panels, an ArrangementTest
    // owned by each Displays tab over the engine's screens and display
    // services, and the login item of the running executable.
    static SettingsHooks standard();
};

} // namespace lunessa
