#pragma once

#include "app/RootView.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace lunessa {

class AppNavigation;
class AppSettings;
class MainWindow;
class MenuBarMenu;
class StatusNotifierItem;
class ThumbnailPassGate;
class TrayWatch;
class Updates;
class WallpaperManager;

// The application: it makes the objects that live as long as the process (the
// engine, the navigation state, the settings and the update wrapper, in this
// order), puts the whole application in the dark theme, and owns the windows:
// the main window, the settings window, the About window and the menu-bar
// extra (a tray icon with MenuBarMenu, present while showsMenuBarExtra is on
// and the desktop has a tray: it appears when a tray appears later and goes
// when the tray goes). Without a tray icon on screen, closing the last
// window quits as the Quit command does (the window stays while the confirmed
// work ends); with one, the application stays reachable from it. Ctrl+Q quits
// from every window.
//
// However the process is asked to end, what the user was told is under way
// ends first: once the event loop has returned, finishBeforeExit() lets the
// engine's saves, imports, exports and applies finish, closes the windows and
// waits for the worker pool, each for a bounded time. Pictures the closed
// screens were still reading are not waited for.
class LunessaApp : public QObject {
    Q_OBJECT
public:
    // Whether a first run goes straight to the first-run wizard; the rule
    // itself is in RootView.
    static constexpr bool firstRunOpensWizard = true;

    // How long quitting waits: for the engine's work, then for the tasks
    // still on the worker pool (a decode of the editor's, say).
    struct ExitBounds {
        std::chrono::milliseconds work{30'000};
        std::chrono::milliseconds workers{15'000};
        // The longest a quit takes, with a margin for the rest of its
        // teardown: what a launch waits for a quitting Lunessa to end.
        std::chrono::milliseconds wholeQuit() const { return work + workers + std::chrono::seconds(15); }
    };

    struct Options {
        bool firstRunOpensWizard = LunessaApp::firstRunOpensWizard;
        // Whether the menu-bar extra may use the desktop's tray at all.
        bool usesSystemTray = true;
        // Makes the watch that tells whether the desktop has a tray (the
        // session's when not given).
        std::function<std::unique_ptr<TrayWatch>()> makeTrayWatch;
        // The screens of the main window (the application's own when not given).
        ShellScreens screens;
        // Makes the update wrapper (the standard one when not given).
        std::function<std::unique_ptr<Updates>()> makeUpdates;
        // What the quit waits for, and the session's question before it ends.
        ExitBounds exitBounds;
    };

    struct Ending {
        bool workFinished = true;   // false: something the user asked for was cut off (logged)
        bool workersStopped = true; // false: a worker still runs; the application object must stay
        // true: a picture a closed editor was reading is still being decoded;
        // nothing waits for it, but the process must end without its teardown
        bool readsLeft = false;
    };

    // The engine is made first, by the factory; then the rest in order.
    explicit LunessaApp(const std::function<std::unique_ptr<WallpaperManager>()>& makeEngine, Options options);
    explicit LunessaApp(const std::function<std::unique_ptr<WallpaperManager>()>& makeEngine);
    ~LunessaApp() override;

    WallpaperManager& manager() { return *m_manager; }
    AppNavigation& navigation() { return *m_navigation; }
    AppSettings& settings() { return m_settings; }
    Updates& updates() { return *m_updates; }

    // Shows the one window of each kind, making it when it is closed, and brings it forward.
    void showMainWindow();
    void showAboutWindow();
    void showSettingsWindow();
    // A later launch (or this one's command line) asked to open documents:
    // the main window comes forward and passes them to the engine.
    void openDocuments(const QList<QUrl>& documents);
    void quit();
    // Run once the event loop has ended, whichever way the quit came (the
    // menu, Ctrl+Q, the tray, a termination signal, the session's end, the
    // last window closed). Input is not taken meanwhile.
    Ending finishBeforeExit(ExitBounds bounds);
    // Within the bounds of the options.
    Ending finishBeforeExit();
    // Waits, running events but not the user's input, until the engine has
    // no save, import, export or apply under way; false when `bound` ran out.
    bool waitForEngineWork(std::chrono::milliseconds bound);

    MainWindow* mainWindow() const;
    QWidget* aboutWindow() const { return m_aboutWindow; }
    QWidget* settingsWindow() const { return m_settingsWindow; }
    // Made when first needed (the tray icon, or a caller asking): the first
    // frame does not wait for a menu it does not show.
    MenuBarMenu* menuBarMenu();
    // Whether an icon of either kind is in the desktop's tray.
    bool hasTrayIcon() const { return m_tray != nullptr || m_item != nullptr; }

    // Writes PNG pictures of the main window, the About window and the
    // menu-bar menu into the folder; false when one could not be written.
    bool saveScreenshots(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window of ours is closed for good, quits, or stays.
    void watchClose(QWidget* window);
    void addQuitShortcut(QWidget* window);
    void closeWindows();
    void startTrayWatch();
    void updateMenuBarExtra();
    void popUpMenuBarMenu(QPoint at);
    // The gallery, wizard and editor screens and the creation modal.
    ShellScreens applicationScreens();

    std::unique_ptr<WallpaperManager> m_manager;
    std::unique_ptr<AppNavigation> m_navigation;
    AppSettings& m_settings;
    std::unique_ptr<Updates> m_updates;
    // One gate for the whole process, so a closed gallery never leaves it shut.
    std::unique_ptr<ThumbnailPassGate> m_thumbnailGate;
    Options m_options;
    std::unique_ptr<MenuBarMenu> m_menu;
    QPointer<MainWindow> m_mainWindow;
    QPointer<QWidget> m_aboutWindow;
    QPointer<QWidget> m_settingsWindow;
    // The icon in an XEmbed tray, or the item in a StatusNotifier tray.
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<StatusNotifierItem> m_item;
    // Made and started once the main window is on screen.
    std::unique_ptr<TrayWatch> m_trayWatch;
    // The main window has shown its first frame once.
    bool m_windowShown = false;
    // Where the quit is: the windows stay while the work ends, then close.
    enum class QuitStage { running, waiting, closing };
    QuitStage m_quitStage = QuitStage::running;
    // The windows and the tray are gone for good: a tray that comes or goes
    // while the workers stop must not bring them back.
    bool m_closed = false;
};

} // namespace lunessa
