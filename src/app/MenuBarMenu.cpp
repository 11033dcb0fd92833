#include "app/MenuBarMenu.h"

#include "engine/WallpaperManager.h"
#include "platform/system/Translations.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Updates.h"

#include <QTimer>

namespace lunessa {

MenuBarMenu::MenuBarMenu(WallpaperManager& manager, Updates& updates, Commands commands, QWidget* parent)
    : QMenu(parent)
    , m_manager(manager)
    , m_updates(updates)
    , m_commands(std::move(commands))
{
    setTitle(QStringLiteral("Lunessa"));
    setStyleSheet(styleSheet());
    setToolTipsVisible(false);
    connect(&m_manager, &WallpaperManager::presetsChanged, this, &MenuBarMenu::scheduleRebuild);
    connect(&m_manager, &WallpaperManager::activePresetIdChanged, this, &MenuBarMenu::scheduleRebuild);
    connect(&m_manager, &WallpaperManager::isApplyingChanged, this, &MenuBarMenu::scheduleRebuild);
    connect(&m_updates, &Updates::canCheckChanged, this, &MenuBarMenu::scheduleRebuild);
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
    rebuild();
}

QString MenuBarMenu::styleSheet()
{
    namespace P = CoolDarkPalette;
    auto rgb = [](const QColor& c) { return c.name(QColor::HexRgb); };
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 5px 0px; color: %3; }"
                          "QMenu::item { padding: 4px 22px 4px 26px; border-radius: 4px; margin: 0px 5px; }"
                          "QMenu::item:selected { background: %4; color: %3; }"
                          "QMenu::item:disabled { color: %5; background: transparent; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 5px 10px; }"
                          "QMenu::indicator { width: 14px; height: 14px; left: 7px; }")
        .arg(rgb(P::panel), rgb(P::borderStrong), rgb(P::textPrimary), rgb(P::accent), rgb(P::textTertiary));
}

void MenuBarMenu::scheduleRebuild()
{
    // Changes often arrive while one of our own items is being triggered, so
    // the items are replaced on the next turn of the event loop, never under it.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void MenuBarMenu::rebuild()
{
    m_rebuildPending = false;
    const QList<QAction*> old = actions();
    for (QAction* action : old) {
        removeAction(action);
        action->deleteLater();
    }
    m_presetActions.clear();

    const QList<SavedPreset> presets = m_manager.presets();
    const auto active = m_manager.activePresetId();
    const bool applying = m_manager.isApplying();
    if (presets.isEmpty()) {
        QAction* none = addAction(lunessa::tr("No saved wallpapers"));
        none->setEnabled(false);
    }
    for (const SavedPreset& preset : presets) {
        // The name is the user's text: shown as it is, with "&" kept literal,
        // and cut in the middle where it is long (the start and the end of a
        // name tell names apart best).
        QString title = fontMetrics().elidedText(preset.name, Qt::ElideMiddle, presetTitleWidth);
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = addAction(title);
        action->setCheckable(true);
        action->setChecked(active && *active == preset.id);
        action->setEnabled(!applying);
        action->setData(preset.id);
        connect(action, &QAction::triggered, this, [this, preset, action] { choose(preset, action); });
        m_presetActions.append(action);
    }
    addSeparator();
    m_open = addAction(lunessa::tr("Open Lunessa"));
    connect(m_open, &QAction::triggered, this, [this] {
        if (m_commands.openMainWindow)
            m_commands.openMainWindow();
    });
    m_checkForUpdates = addAction(lunessa::tr("Check for Updates…"));
    m_checkForUpdates->setEnabled(m_updates.canCheck());
    connect(m_checkForUpdates, &QAction::triggered, this, [this] { m_updates.controller().checkForUpdates(); });
    m_settings = addAction(lunessa::tr("Settings…"));
    connect(m_settings, &QAction::triggered, this, [this] {
        if (m_commands.openSettings)
            m_commands.openSettings();
    });
    addSeparator();
    m_quit = addAction(lunessa::tr("Quit Lunessa"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_commands.quit)
            m_commands.quit();
    });
}

void MenuBarMenu::choose(const SavedPreset& preset, QAction* action)
{
    const bool isActive = m_manager.activePresetId() == preset.id;
    // The check mark shows only what the engine confirms: the active item stays
    // checked, and a chosen item is checked once its apply has succeeded.
    action->setChecked(isActive);
    if (isActive)
        return;
    applyAndActivate(QPointer<WallpaperManager>(&m_manager), preset);
}

QCoro::Task<void> MenuBarMenu::applyAndActivate(QPointer<WallpaperManager> manager, SavedPreset preset)
{
    const bool applied = co_await manager->applyPreset(preset);
    if (applied && manager)
        manager->setActivePreset(preset.id);
}

} // namespace lunessa
