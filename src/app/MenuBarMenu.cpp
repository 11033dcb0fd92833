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
        m_shownOnce = true;
        if (m_rebuildPending)
            rebuild();
    });

    m_none = new QAction(lunessa::tr("No saved wallpapers"), this);
    m_none->setEnabled(false);
    m_commandsStart = addSeparator();
    m_open = addAction(lunessa::tr("Open Lunessa"));
    connect(m_open, &QAction::triggered, this, [this] {
        if (m_commands.openMainWindow)
            m_commands.openMainWindow();
    });
    m_checkForUpdates = addAction(lunessa::tr("Check for Updates…"));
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
    // The items are made when the menu is first about to be shown: a library
    // of thousands costs its start nothing, and a tray that is never opened
    // never pays for them.
    m_rebuildPending = true;
    m_checkForUpdates->setEnabled(m_updates.canCheck());
    if (m_manager.presets().isEmpty())
        rebuild();
    // Qt adds each item to a menu in a time that grows with the items already
    // there, so thousands of them take a while: until the menu is first
    // shown, its items are made a batch at a time while the application is
    // idle, and the first showing only brings them up to date.
    connect(&m_manager, &WallpaperManager::presetsChanged, this, &MenuBarMenu::schedulePrebuild);
    schedulePrebuild();
}

void MenuBarMenu::schedulePrebuild()
{
    if (m_shownOnce || m_prebuildScheduled || m_presetActions.size() >= m_manager.presets().size())
        return;
    m_prebuildScheduled = true;
    QTimer::singleShot(0, this, &MenuBarMenu::prebuildStep);
}

void MenuBarMenu::prebuildStep()
{
    m_prebuildScheduled = false;
    if (m_shownOnce)
        return;
    const QList<SavedPreset> presets = m_manager.presets();
    const qsizetype have = m_presetActions.size();
    const qsizetype upTo = std::min(presets.size(), have + kPrebuildBatch);
    if (upTo <= have)
        return;
    QList<QAction*> added;
    added.reserve(upTo - have);
    for (qsizetype i = have; i < upTo; ++i) {
        QAction* action = makePresetAction();
        const QString& name = presets[i].name;
        auto known = m_titles.constFind(name);
        if (known == m_titles.cend())
            known = m_titles.insert(name, makeTitle(name));
        action->setText(*known);
        added.append(action);
    }
    if (actions().contains(m_none))
        removeAction(m_none);
    insertActions(m_commandsStart, added);
    schedulePrebuild();
}

QAction* MenuBarMenu::makePresetAction()
{
    auto* action = new QAction(this);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, action] {
        const qsizetype index = m_presetActions.indexOf(action);
        if (index >= 0 && index < m_built.size())
            choose(m_built[index], action);
    });
    m_presetActions.append(action);
    return action;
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
    // A hidden menu only notes the change: it is brought up to date when it
    // is about to be shown, however often the list, the active wallpaper or
    // the applying state changed meanwhile.
    const bool pending = m_rebuildPending;
    m_rebuildPending = true;
    if (pending || !isVisible())
        return;
    // On screen it follows at once. Changes often arrive while one of our own
    // items is being triggered, so the items are updated on the next turn of
    // the event loop, never under it.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending && isVisible())
            rebuild();
    });
}

QString MenuBarMenu::presetTitle(const QString& name)
{
    // The name is the user's text: shown as it is, with "&" kept literal, and
    // cut in the middle where it is long (the start and the end of a name tell
    // names apart best). Measuring is the dear part of a large menu, so the
    // titles of the names shown last time are kept.
    if (const auto known = m_titles.constFind(name); known != m_titles.cend()) {
        m_nextTitles.insert(name, *known);
        return *known;
    }
    QString title = makeTitle(name);
    m_nextTitles.insert(name, title);
    return title;
}

QString MenuBarMenu::makeTitle(const QString& name)
{
    QString title = fitsUnmeasured(name) ? name : fontMetrics().elidedText(name, Qt::ElideMiddle, presetTitleWidth);
    if (title.contains(QLatin1Char('&')))
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title;
}

bool MenuBarMenu::fitsUnmeasured(const QString& name)
{
    // Laying a name out (shaping it) is what eliding costs. A name of plain
    // Latin letters, digits and signs (no combining marks, no other scripts)
    // is measured closely enough by the sum of its letters' advances, with
    // room for kerning, to know that it fits without being cut.
    constexpr qreal kKerningRoom = 1.05;
    qreal width = 0;
    const QFontMetricsF& metrics = menuMetrics();
    for (const QChar c : name) {
        if (c.unicode() >= 0x0300 || c.unicode() < 0x20)
            return false;
        width += metrics.horizontalAdvance(c);
        if (width * kKerningRoom + 2 > presetTitleWidth)
            return false;
    }
    return true;
}

const QFontMetricsF& MenuBarMenu::menuMetrics()
{
    if (!m_metrics || m_metricsFont != font()) {
        m_metricsFont = font();
        m_metrics.emplace(m_metricsFont);
    }
    return *m_metrics;
}

void MenuBarMenu::rebuild()
{
    m_rebuildPending = false;
    // The items of the last build are kept and updated in place: a menu of
    // thousands is not made again for one changed name or check mark.
    m_built = m_manager.presets();
    const auto active = m_manager.activePresetId();
    const bool applying = m_manager.isApplying();
    const qsizetype count = m_built.size();

    while (m_presetActions.size() > count) {
        QAction* action = m_presetActions.takeLast();
        removeAction(action);
        action->deleteLater();
    }
    if (count == 0 && !actions().contains(m_none))
        insertAction(m_commandsStart, m_none);
    else if (count > 0 && actions().contains(m_none))
        removeAction(m_none);

    m_nextTitles.clear();
    m_nextTitles.reserve(count);
    QList<QAction*> added;
    for (qsizetype i = 0; i < count; ++i) {
        const SavedPreset& preset = m_built[i];
        QAction* action = nullptr;
        if (i < m_presetActions.size()) {
            action = m_presetActions[i];
        } else {
            action = makePresetAction();
            added.append(action);
        }
        action->setText(presetTitle(preset.name));
        action->setChecked(active && *active == preset.id);
        action->setEnabled(!applying);
        action->setData(preset.id);
    }
    m_titles.swap(m_nextTitles);
    m_nextTitles.clear();
    if (!added.isEmpty())
        insertActions(m_commandsStart, added);
    m_checkForUpdates->setEnabled(m_updates.canCheck());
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
