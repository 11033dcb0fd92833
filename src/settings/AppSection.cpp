/*
 * Builds the settings form for the tray icon and the update checks. The tray switch writes to
 * AppSettings and follows its change signal, so it also shows changes made elsewhere. The
 * automatic-check switch passes through setChecksAutomatically(), which compares with a cached
 * flag before telling the updater. The button starts a check through the controller and is enabled
 * only while Updates allows one.
 */
#include "settings/AppSection.h"

#include "model/AppSettings.h"
#include "platform/system/Translations.h"
#include "settings/FormRow.h"
#include "settings/SwitchToggle.h"
#include "ui/CoolDarkButton.h"
#include "ui/Updates.h"

namespace lunessa {

AppSection::AppSection(Updates& updates, AppSettings& settings, QWidget* parent)
    : FormSection(lunessa::tr("App"), footerText(updates.controller().updater().feedUrl().host()), parent)
    , m_updates(updates)
    , m_settings(settings)
    , m_checksAutomatically(updates.controller().updater().automaticallyChecksForUpdates())
{
    const QString trayTitle = lunessa::tr("Show Lunessa in the system tray");
    m_trayToggle = new SwitchToggle(trayTitle);
    m_trayToggle->showState(settings.showsMenuBarExtra());
    connect(m_trayToggle, &SwitchToggle::toggled, this, [this](bool on) { m_settings.setShowsMenuBarExtra(on); });
    // Reads the setting back from the model, so the switch shows what is stored and not merely
    // what was clicked.
    connect(&settings, &AppSettings::showsMenuBarExtraChanged, this,
            [this] { m_trayToggle->showState(m_settings.showsMenuBarExtra()); });
    addRow(new FormRow(trayTitle, m_trayToggle));

    const QString checksTitle = lunessa::tr("Check for updates automatically");
    m_checksToggle = new SwitchToggle(checksTitle);
    // A build without an update source never checks: the switch shows that
    // instead of offering a setting that does nothing.
    const bool hasSource = UpdateFeed::isAcceptableFeedUrl(updates.controller().updater().feedUrl());
    // Without a source the switch shows off even if the stored preference is on; the preference
    // itself is left unchanged.
    m_checksToggle->showState(m_checksAutomatically && hasSource);
    m_checksToggle->setEnabled(hasSource);
    if (!hasSource)
        m_checksToggle->setToolTip(lunessa::tr("This build of Lunessa has no update source."));
    connect(m_checksToggle, &SwitchToggle::toggled, this, &AppSection::setChecksAutomatically);
    addRow(new FormRow(checksTitle, m_checksToggle));

    m_checkNow = new CoolDarkButton(lunessa::tr("Check Now"),
                                    CoolDarkButtonStyle{false, false, CoolDarkButtonStyle::Size::compact});
    // The signal connected below reports later changes only, so the initial state is set by hand.
    m_checkNow->setEnabled(updates.canCheck());
    connect(m_checkNow, &QPushButton::clicked, this, &AppSection::checkNow);
    connect(&updates, &Updates::canCheckChanged, this, [this] { m_checkNow->setEnabled(m_updates.canCheck()); });
    addRow(new FormRow(lunessa::tr("Updates"), m_checkNow));
}

// Runs in the constructor's initializer list, before the base class exists, so it must not use the
// object's state. An empty host leaves just the tray sentence.
QString AppSection::footerText(const QString& updateHost)
{
    QString tray = lunessa::tr(
        "The tray icon lists your wallpapers and keeps Lunessa within reach with its window closed.");
    if (updateHost.isEmpty())
        return tray;
    return tray + QLatin1String(" ") + lunessa::tr("The update check asks") + QLatin1Char(' ') + updateHost
         + QLatin1Char(' ') + lunessa::tr("for a newer version and sends nothing about you or your wallpapers.");
}

void AppSection::setChecksAutomatically(bool on)
{
    // Stops a repeated value from reaching the updater. As the flag is updated before showState(),
    // a toggled signal with the same value would end here too.
    if (on == m_checksAutomatically)
        return;
    m_checksAutomatically = on;
    m_checksToggle->showState(on);
    m_updates.controller().updater().setAutomaticallyChecksForUpdates(on);
}

// Takes the controller's route for a check the user asked for, independent of the automatic-check
// setting.
void AppSection::checkNow()
{
    m_updates.controller().checkForUpdates();
}

} // namespace lunessa
