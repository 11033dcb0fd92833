#pragma once

#include "settings/FormSection.h"

namespace lunessa {

class AppSettings;
class CoolDarkButton;
class SwitchToggle;
class Updates;

// The "App" section of the General tab: the tray icon, automatic update
// checks and a check on request.
class AppSection : public FormSection {
    Q_OBJECT
public:
    AppSection(Updates& updates, AppSettings& settings, QWidget* parent = nullptr);

    // The automatic-check setting as this section holds it: read from the
    // updater once, when the section is made.
    bool checksAutomatically() const { return m_checksAutomatically; }
    // The toggle's action: keeps the value and writes it to the updater.
    void setChecksAutomatically(bool on);
    // "Check Now".
    void checkNow();

    // The footer for an update server host (none: this build has no feed).
    static QString footerText(const QString& updateHost);

    SwitchToggle* trayToggle() const { return m_trayToggle; }
    SwitchToggle* automaticChecksToggle() const { return m_checksToggle; }
    CoolDarkButton* checkNowButton() const { return m_checkNow; }

private:
    Updates& m_updates;
    AppSettings& m_settings;
    bool m_checksAutomatically = false;
    SwitchToggle* m_trayToggle = nullptr;
    SwitchToggle* m_checksToggle = nullptr;
    CoolDarkButton* m_checkNow = nullptr;
};

} // namespace lunessa
