#include "app/LunessaApp.h"

#include "app/MainWindow.h"
#include "app/MenuBarMenu.h"
#include "app/TrayIcon.h"
#include "editor/EditorView.h"
#include "engine/WallpaperManager.h"
#include "gallery/GalleryView.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "onboarding/CreationModal.h"
#include "onboarding/WizardView.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/TrayWatch.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerPool.h"
#include "settings/SettingsView.h"
#include "ui/AboutView.h"
#include "ui/CoolDarkPalette.h"
#include "ui/DarkTheme.h"
#include "ui/FirstFrame.h"
#include "ui/SystemSymbol.h"
#include "ui/Updates.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

static void initApplicationResources()
{
    Q_INIT_RESOURCE(app);
}

namespace lunessa {

namespace {

QWidget* makeToolWindow(const QString& objectName, const QString& title, QWidget* content, QSize size)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->setFixedSize(size);
    return window;
}

void bringForward(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// Waits for queued paints and layouts without returning to the caller's loop for long.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

LunessaApp::LunessaApp(const std::function<std::unique_ptr<WallpaperManager>()>& makeEngine)
    : LunessaApp(makeEngine, Options{})
{
}

LunessaApp::LunessaApp(const std::function<std::unique_ptr<WallpaperManager>()>& makeEngine, Options options)
    : m_manager(makeEngine())
    , m_navigation(std::make_unique<AppNavigation>())
    , m_settings(AppSettings::shared())
    , m_updates(options.makeUpdates ? options.makeUpdates() : std::make_unique<Updates>())
    , m_thumbnailGate(std::make_unique<ThumbnailPassGate>())
    , m_options(std::move(options))
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyDarkTheme(*app);
    initApplicationResources();
    if (!m_options.screens.makeScreen)
        m_options.screens = applicationScreens();

    connect(&m_settings, &AppSettings::showsMenuBarExtraChanged, this, &LunessaApp::updateMenuBarExtra);
    // Whether the desktop has a tray is a question to the session bus or the
    // X server: it is asked once the main window is on screen (showMainWindow).
    if (!m_options.usesSystemTray || !m_settings.showsMenuBarExtra())
        updateMenuBarExtra();
    // The session asks before it ends: the saves under way reach the disk
    // while the session still waits for its answer.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this] { waitForEngineWork(m_options.exitBounds.work); });
    }
}

LunessaApp::~LunessaApp()
{
    closeWindows();
}

void LunessaApp::closeWindows()
{
    m_closed = true;
    for (QWidget* window : {static_cast<QWidget*>(m_mainWindow), m_aboutWindow.data(), m_settingsWindow.data()})
        delete window;
    delete m_tray;
    m_tray = nullptr;
    m_item.reset();
    m_menu.reset();
}

bool LunessaApp::waitForEngineWork(std::chrono::milliseconds bound)
{
    const auto busy = [this] { return !m_manager->pendingWork().isEmpty() || m_manager->isApplying(); };
    if (!busy())
        return true;
    // The screens under way say so themselves ("Saving…", "Applying…").
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QDeadlineTimer deadline(bound);
    QTimer wake; // a bounded wait for more events
    wake.start(20);
    while (busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    QGuiApplication::restoreOverrideCursor();
    return !busy();
}

LunessaApp::Ending LunessaApp::finishBeforeExit()
{
    return finishBeforeExit(m_options.exitBounds);
}

LunessaApp::Ending LunessaApp::finishBeforeExit(ExitBounds bounds)
{
    Ending ending;
    m_quitStage = QuitStage::waiting;
    ending.workFinished = waitForEngineWork(bounds.work);
    if (!ending.workFinished) {
        QStringList left = m_manager->pendingWork().unfinished();
        if (m_manager->isApplying())
            left.append(QStringLiteral("applying a wallpaper"));
        qCCritical(lcWallpaper).noquote()
            << QStringLiteral("Quit before this was finished: %1").arg(left.join(QStringLiteral("; ")));
    }
    // The windows stayed on screen while the work ran, the screen that runs
    // it saying so ("Saving…", "Applying…"); they close now, as a quit closes
    // them. The screens go first: a gallery stops its previews, an editor its
    // reading. What already runs on a worker ends there, and its result comes
    // back to an engine that still exists.
    m_quitStage = QuitStage::closing;
    QApplication::closeAllWindows();
    closeWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ending.workersStopped = stopWorkers(bounds.workers);
    if (!ending.workersStopped)
        qCCritical(lcWallpaper) << "Quit while work on the worker threads still ran";
    // A picture the editor was decoding (seconds, for a large one) is of use
    // to nobody now: the quit does not wait for it.
    ending.readsLeft = !stopReaders();
    return ending;
}

void LunessaApp::watchClose(QWidget* window)
{
    window->installEventFilter(this);
}

bool LunessaApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* window = static_cast<QWidget*>(watched);
    // Whether another window keeps the application running when this one
    // closes, by the toolkit's own rule for the last window.
    const auto otherWindowShown = [window] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [window](const QWidget* other) {
            const Qt::WindowType type = other->windowType();
            return other != window && other->isVisible() && !other->parentWidget()
                   && other->testAttribute(Qt::WA_QuitOnClose)
                   && (type == Qt::Window || type == Qt::Dialog);
        });
    };
    switch (m_quitStage) {
    case QuitStage::closing:
        break;
    case QuitStage::waiting:
        // The window says that the work is under way until it has ended.
        event->ignore();
        return true;
    case QuitStage::running:
        if (hasTrayIcon() || otherWindowShown())
            break;
        // Closing the last window with nothing left to reach Lunessa by is the
        // Quit command: the toolkit's own quit would hide every window at
        // once, and the work still under way would finish with nothing on
        // screen. This one stays until the quit closes it.
        event->ignore();
        quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LunessaApp::addQuitShortcut(QWidget* window)
{
    auto* quitAction = new QAction(lunessa::tr("Quit Lunessa"), window);
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setShortcutContext(Qt::WindowShortcut);
    window->addAction(quitAction);
    connect(quitAction, &QAction::triggered, this, &LunessaApp::quit);
}

MainWindow* LunessaApp::mainWindow() const
{
    return m_mainWindow;
}

MenuBarMenu* LunessaApp::menuBarMenu()
{
    if (!m_menu) {
        m_menu = std::make_unique<MenuBarMenu>(
            *m_manager, *m_updates,
            MenuBarMenu::Commands{[this] { showMainWindow(); }, [this] { showSettingsWindow(); }, [this] { quit(); }});
    }
    return m_menu.get();
}

ShellScreens LunessaApp::applicationScreens()
{
    ShellScreens screens;
    screens.makeScreen = [this](const RouteScreen& screen, QWidget* parent) -> QWidget* {
        switch (screen.kind) {
        case RouteScreen::Kind::wizard:
            return new WizardView(*m_navigation, m_settings, parent);
        case RouteScreen::Kind::editor:
            return new EditorView(*m_manager, *m_navigation, screen.presetId, screen.initialType, parent);
        case RouteScreen::Kind::gallery:
            break;
        }
        auto* gallery = new GalleryView(*m_manager, *m_navigation, *m_thumbnailGate, {}, parent);
        connect(gallery, &GalleryView::settingsRequested, this, &LunessaApp::showSettingsWindow);
        return gallery;
    };
    screens.makeCreationModal = [this](QWidget* parent) -> QWidget* {
        return new CreationModal(*m_navigation, *m_manager, parent);
    };
    return screens;
}

void LunessaApp::showMainWindow()
{
    if (m_closed)
        return;
    if (!m_mainWindow) {
        auto* root = new RootView(*m_manager, *m_navigation, m_settings, m_options.screens,
                                  m_options.firstRunOpensWizard);
        m_mainWindow = new MainWindow(root, *m_updates,
                                      MainWindow::Commands{[this] { showAboutWindow(); },
                                                           [this] { showSettingsWindow(); }, [this] { quit(); }});
        watchClose(m_mainWindow);
    }
    bringForward(m_mainWindow);
    if (!m_windowShown) {
        // Neither belongs to the window's first frame: the icon is an SVG that
        // the window system has drawn at several sizes, and the tray is looked
        // for on the session bus or the X server.
        afterFirstFrame(m_mainWindow, this, [this] {
            if (m_windowShown)
                return;
            m_windowShown = true;
            QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/lunessa.svg")));
            startTrayWatch();
        });
    }
}

void LunessaApp::showAboutWindow()
{
    if (!m_aboutWindow) {
        m_aboutWindow = makeToolWindow(QStringLiteral("about"), lunessa::tr("About Lunessa"), new AboutView,
                                       {AboutView::fixedWidth, AboutView::fixedHeight});
        watchClose(m_aboutWindow);
        addQuitShortcut(m_aboutWindow);
    }
    bringForward(m_aboutWindow);
}

void LunessaApp::showSettingsWindow()
{
    if (!m_settingsWindow) {
        auto* content = new SettingsView(*m_manager, *m_updates);
        m_settingsWindow =
            makeToolWindow(QStringLiteral("settings"), lunessa::tr("Settings"), content, content->windowSize());
        watchClose(m_settingsWindow);
        addQuitShortcut(m_settingsWindow);
    }
    bringForward(m_settingsWindow);
}

void LunessaApp::openDocuments(const QList<QUrl>& documents)
{
    showMainWindow();
    if (m_mainWindow) // none once the application is on its way out
        m_mainWindow->rootView()->openURLs(documents);
}

void LunessaApp::quit()
{
    // Not QCoreApplication::quit(), which closes every window at once: the
    // windows stay until finishBeforeExit() has let the confirmed work end.
    QCoreApplication::exit(0);
}

void LunessaApp::startTrayWatch()
{
    if (m_options.usesSystemTray && !m_trayWatch) {
        m_trayWatch = m_options.makeTrayWatch ? m_options.makeTrayWatch() : TrayWatch::forSession();
        connect(m_trayWatch.get(), &TrayWatch::availableChanged, this, &LunessaApp::updateMenuBarExtra);
        m_trayWatch->start();
    }
    updateMenuBarExtra();
}

void LunessaApp::updateMenuBarExtra()
{
    if (m_closed)
        return;
    const bool shown = m_settings.showsMenuBarExtra() && m_options.usesSystemTray && m_trayWatch;
    // A StatusNotifier tray gets our own item. Qt's icon decides once per run
    // whether it talks to a StatusNotifier tray or an XEmbed one, so it is
    // made only for an XEmbed tray with no StatusNotifier tray about: it stays
    // an XEmbed icon, and a StatusNotifier tray that comes later, after any
    // number of trays of either kind, still gets an icon.
    const bool statusNotifier = shown && m_trayWatch->hasStatusNotifierHost();
    const bool xembed = shown && !statusNotifier && m_trayWatch->hasXEmbedTray();
    const bool hadIcon = hasTrayIcon();
    if (statusNotifier && !m_item) {
        m_item = std::make_unique<StatusNotifierItem>(m_trayWatch->bus(), QLatin1String(trayIconName),
                                                      trayIconImage(), QStringLiteral("Lunessa"));
        // The item has no menu on the bus: a click or the tray's menu request shows ours.
        connect(m_item.get(), &StatusNotifierItem::activated, this, &LunessaApp::popUpMenuBarMenu);
        connect(m_item.get(), &StatusNotifierItem::contextMenuRequested, this, &LunessaApp::popUpMenuBarMenu);
        // Made now, so that it makes its items while the program is idle
        // rather than all of them at the first click.
        menuBarMenu();
    } else if (!statusNotifier && m_item) {
        m_item.reset();
    }
    if (xembed && !m_tray) {
        m_tray = new QSystemTrayIcon(trayIconImage(), this);
        m_tray->setToolTip(QStringLiteral("Lunessa"));
        m_tray->setContextMenu(menuBarMenu());
        // Some trays only report a click and leave the menu to us.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                popUpMenuBarMenu(QCursor::pos());
        });
        m_tray->show();
    } else if (!xembed && m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    // Without a tray icon on screen nothing would be left to reach the
    // application by once its last window is closed.
    QApplication::setQuitOnLastWindowClosed(!hasTrayIcon());
    // The tray went while no window was shown: the process would stay on
    // with nothing to reach it by.
    const std::array<const QWidget*, 3> windows{m_mainWindow.data(), m_aboutWindow.data(), m_settingsWindow.data()};
    const bool windowShown = std::any_of(windows.begin(), windows.end(),
                                         [](const QWidget* window) { return window && window->isVisible(); });
    if (hadIcon && !hasTrayIcon() && !windowShown)
        showMainWindow();
}

void LunessaApp::popUpMenuBarMenu(QPoint at)
{
    MenuBarMenu* menu = menuBarMenu();
    if (!menu->isVisible())
        menu->popup(at.isNull() ? QCursor::pos() : at);
}

bool LunessaApp::saveScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    bool ok = true;
    auto save = [&](QWidget* widget, const QString& name) {
        const QString path = QDir(folder).filePath(name);
        if (!widget->grab().save(path)) {
            qWarning().noquote() << "Could not write" << path;
            ok = false;
        }
    };
    showMainWindow();
    settle(400);
    save(m_mainWindow, QStringLiteral("main-window.png"));
    showAboutWindow();
    settle(300);
    save(m_aboutWindow, QStringLiteral("about-window.png"));
    // Under a bare X server there is no tray; the menu itself is drawn instead.
    MenuBarMenu* menu = menuBarMenu();
    menu->rebuild();
    menu->popup(QPoint(40, 40));
    settle(300);
    save(menu, QStringLiteral("menu-bar-menu.png"));
    menu->hide();
    return ok;
}

} // namespace lunessa
