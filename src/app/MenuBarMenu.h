#pragma once

#include "model/SavedPreset.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMenu>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace lunessa {

class WallpaperManager;
class Updates;

// The menu of the menu-bar extra (the tray icon): one check item per saved
// preset, checked while it is the active one, then the application's window,
// update, settings and quit commands. It keeps no state of its own: it is
// brought up to date from the engine and the update wrapper when it is about
// to be shown (and at once while it is shown), not on every change.
class MenuBarMenu : public QMenu {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> openMainWindow; // shows the main window and activates the application
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    MenuBarMenu(WallpaperManager& manager, Updates& updates, Commands commands, QWidget* parent = nullptr);

    // The dark look of the application's menus: a panel with a strong border,
    // visible dividers, the accent behind the hovered item.
    static QString styleSheet();
    // The widest a wallpaper's name is shown, in pixels; longer names are
    // cut in the middle.
    static constexpr int presetTitleWidth = 320;

    // Brings the items up to date with the current state.
    void rebuild();
    // Whether a change is still to be shown (the menu was hidden meanwhile).
    bool isStale() const { return m_rebuildPending; }

    // The preset items, in list order (empty when there are no presets).
    QList<QAction*> presetActions() const { return m_presetActions; }
    QAction* openAction() const { return m_open; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction* settingsAction() const { return m_settings; }
    QAction* quitAction() const { return m_quit; }

private:
    void scheduleRebuild();
    // Items made a batch at a time before the menu is first shown.
    static constexpr qsizetype kPrebuildBatch = 400;
    void schedulePrebuild();
    void prebuildStep();
    QAction* makePresetAction();
    QString presetTitle(const QString& name);
    QString makeTitle(const QString& name);
    // Whether a name surely fits the title's width, known without laying it out.
    bool fitsUnmeasured(const QString& name);
    const QFontMetricsF& menuMetrics();
    void choose(const SavedPreset& preset, QAction* action);
    static QCoro::Task<void> applyAndActivate(QPointer<WallpaperManager> manager, SavedPreset preset);

    WallpaperManager& m_manager;
    Updates& m_updates;
    Commands m_commands;
    bool m_rebuildPending = false;
    bool m_shownOnce = false;
    bool m_prebuildScheduled = false;
    QList<SavedPreset> m_built; // the presets the items were built with
    QHash<QString, QString> m_titles;
    QHash<QString, QString> m_nextTitles;
    QFont m_metricsFont;
    std::optional<QFontMetricsF> m_metrics;
    QList<QAction*> m_presetActions;
    QAction* m_none = nullptr;
    QAction* m_commandsStart = nullptr;
    QAction* m_open = nullptr;
    QAction* m_checkForUpdates = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
};

} // namespace lunessa
