#pragma once

#include "displays/DisplaySetupAssignments.h"
#include "settings/FormSection.h"

#include <memory>
#include <optional>

namespace lunessa {

class AppSettings;
class LoginItem;
class SwitchToggle;
class WallpaperManager;

// The "Display setups" section of the General tab: switching wallpapers with
// the display setup, opening at login, and the remembered display setups with
// the wallpaper each one gets, each with "Forget".
class DisplaySetupsSection : public FormSection {
    Q_OBJECT
public:
    DisplaySetupsSection(WallpaperManager& manager, AppSettings& settings, std::shared_ptr<LoginItem> loginItem,
                         QWidget* parent = nullptr);

    bool opensAtLogin() const { return m_opensAtLogin; }
    // The login toggle's action: registers or unregisters the login item, then
    // shows what the system reports.
    void setOpensAtLogin(bool on);
    QString footerText() const;

    // The name of the wallpaper remembered for a setup, or "Deleted wallpaper".
    QString presetName(const DisplaySetupAssignments::Entry& entry) const;
    // Removes every entry of the setup's key and saves the assignments.
    void forgetSetup(const DisplaySetupAssignments::Entry& entry);

    SwitchToggle* switchToggle() const { return m_switchToggle; }
    SwitchToggle* loginToggle() const { return m_loginToggle; }
    // The rows of the remembered setups, in stored order.
    QList<QWidget*> setupRows() const;

private:
    void rebuildSetupRows();
    void updateFooter();

    WallpaperManager& m_manager;
    AppSettings& m_settings;
    std::shared_ptr<LoginItem> m_loginItem;
    bool m_opensAtLogin = false;
    std::optional<QString> m_loginError;
    SwitchToggle* m_switchToggle = nullptr;
    SwitchToggle* m_loginToggle = nullptr;
};

} // namespace lunessa
