#include "settings/SettingsHooks.h"

#include "engine/WallpaperManager.h"
#include "settings/ArrangementTest.h"
#include "settings/DisplaysSettingsModel.h"
#include "settings/DisplaysSettingsTab.h"
#include "ui/LegacyFolderPanels.h"

namespace lunessa {

SettingsHooks SettingsHooks::standard()
{
    SettingsHooks hooks;
    hooks.chooseLegacyImportFolder = [](const QString& startFolder, QWidget* parent) {
        return lunessa::chooseLegacyImportFolder(startFolder, parent);
    };
    hooks.chooseLegacyRemovalFolder = [](const QString& startFolder,
                                         const std::function<bool(const QString&)>& accepts, QWidget* parent) {
        return lunessa::chooseLegacyRemovalFolder(startFolder, accepts, parent);
    };
    hooks.makeArrangementTest = [](DisplaysSettingsTab& tab) {
        const WallpaperManager::Services& services = tab.manager().services();
        // The tab owns the test, so the test (and its windows) go with the tab.
        auto* test = new ArrangementTest(*services.screens, *services.displayServices, &tab);
        QObject::connect(test, &ArrangementTest::isRunningChanged, tab.model(),
                         &DisplaysSettingsModel::arrangementRunningChanged);
        return ArrangementTestHooks{[test] { test->start(); }, [test] { return test->isRunning(); },
                                    [test](std::function<void(bool)> handler) {
                                        test->setOnFinish(std::move(handler));
                                    }};
    };
    hooks.loginItem = LoginItem::forApplication();
    return hooks;
}

} // namespace lunessa
