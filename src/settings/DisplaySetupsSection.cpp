/*
 * Builds a form section with two switches on top and one row per remembered display setup below.
 * The first switch writes straight to the settings and follows their change signal; the second
 * goes through the login item, whose reported status decides what is shown. The setup rows are
 * thrown away and built anew whenever the assignments or the presets change, so no row is updated
 * in place. Forgetting a setup edits the settings, and the rows follow through that same signal.
 */
#include "settings/DisplaySetupsSection.h"

#include "engine/WallpaperManager.h"
#include "model/AppSettings.h"
#include "platform/desktop/LoginItem.h"
#include "platform/system/Translations.h"
#include "settings/FormRow.h"
#include "settings/SwitchToggle.h"
#include "ui/CoolDarkButton.h"

namespace lunessa {

namespace {
// The two toggles come before the setup rows.
constexpr int kFirstSetupRow = 2;
} // namespace

// m_opensAtLogin reads m_loginItem, so m_loginItem must stay declared before it in the class. A
// null loginItem is replaced by the application's own one.
DisplaySetupsSection::DisplaySetupsSection(WallpaperManager& manager, AppSettings& settings,
                                           std::shared_ptr<LoginItem> loginItem, QWidget* parent)
    : FormSection(lunessa::tr("Display setups"), QString(), parent)
    , m_manager(manager)
    , m_settings(settings)
    , m_loginItem(loginItem ? std::move(loginItem) : LoginItem::forApplication())
    , m_opensAtLogin(m_loginItem->status() == LoginItem::Status::enabled)
{
    const QString switchTitle = lunessa::tr("Switch wallpapers when displays change");
    m_switchToggle = new SwitchToggle(switchTitle);
    m_switchToggle->showState(settings.switchesWithDisplays());
    connect(m_switchToggle, &SwitchToggle::toggled, this, [this](bool on) { m_settings.setSwitchesWithDisplays(on); });
    connect(&settings, &AppSettings::switchesWithDisplaysChanged, this,
            [this] { m_switchToggle->showState(m_settings.switchesWithDisplays()); });
    addRow(new FormRow(switchTitle, m_switchToggle));

    const QString loginTitle = lunessa::tr("Open Lunessa at login");
    m_loginToggle = new SwitchToggle(loginTitle);
    m_loginToggle->showState(m_opensAtLogin);
    connect(m_loginToggle, &SwitchToggle::toggled, this, &DisplaySetupsSection::setOpensAtLogin);
    addRow(new FormRow(loginTitle, m_loginToggle));

    connect(&settings, &AppSettings::displaySetupAssignmentsChanged, this, &DisplaySetupsSection::rebuildSetupRows);
    // Rows show preset names looked up by id, so a renamed or deleted preset needs new rows even
    // when the assignments stay the same.
    connect(&manager, &WallpaperManager::presetsChanged, this, &DisplaySetupsSection::rebuildSetupRows);
    rebuildSetupRows();
    updateFooter();
}

void DisplaySetupsSection::setOpensAtLogin(bool on)
{
    // The layer logs why a change failed; the footer only says that it did.
    const bool changed = on ? m_loginItem->registerItem() : m_loginItem->unregisterItem();
    if (changed)
        m_loginError.reset();
    else
        m_loginError = lunessa::tr("Lunessa could not change its autostart entry. You can add Lunessa to the "
                                   "startup applications in your desktop's settings.");
    // The status is read back instead of taking over `on`. If registering fails and the status is
    // still not enabled, the switch returns to off while the footer shows the error.
    m_opensAtLogin = m_loginItem->status() == LoginItem::Status::enabled;
    m_loginToggle->showState(m_opensAtLogin);
    updateFooter();
}

QString DisplaySetupsSection::footerText() const
{
    if (m_loginError)
        return *m_loginError;
    return lunessa::tr("Lunessa remembers the wallpaper you last applied for each combination of displays and "
                       "applies it again when you connect them. This works while Lunessa is running, also with its "
                       "window closed.");
}

void DisplaySetupsSection::updateFooter()
{
    setFooter(footerText());
}

QString DisplaySetupsSection::presetName(const DisplaySetupAssignments::Entry& entry) const
{
    for (const SavedPreset& preset : m_manager.presets()) {
        if (preset.id == entry.presetId)
            return preset.name;
    }
    return lunessa::tr("Deleted wallpaper");
}

void DisplaySetupsSection::forgetSetup(const DisplaySetupAssignments::Entry& entry)
{
    // A copy, because entry may refer into the very list that removeIf() shifts while it compares
    // keys.
    const QString key = entry.key;
    m_settings.modifyDisplaySetupAssignments([&key](DisplaySetupAssignments& assignments) {
        assignments.entries.removeIf([&key](const DisplaySetupAssignments::Entry& e) { return e.key == key; });
    });
    m_settings.saveDisplaySetupAssignments();
}

QList<QWidget*> DisplaySetupsSection::setupRows() const
{
    return rows().mid(kFirstSetupRow);
}

void DisplaySetupsSection::rebuildSetupRows()
{
    // Clearing the old rows first keeps repeated calls from listing a setup twice; the two
    // switches at positions 0 and 1 stay.
    removeRows(kFirstSetupRow);
    for (const DisplaySetupAssignments::Entry& entry : m_settings.displaySetupAssignments().entries) {
        auto* forget = new CoolDarkButton(lunessa::tr("Forget"),
                                          CoolDarkButtonStyle{false, false, CoolDarkButtonStyle::Size::compact});
        // The lambda holds its own copy of the entry, since the loop's reference points into the
        // settings' list, which can change before the click.
        connect(forget, &QPushButton::clicked, this, [this, entry] { forgetSetup(entry); });
        addRow(new FormRow(QStringList{entry.summary, presetName(entry)}, forget));
    }
}

} // namespace lunessa
