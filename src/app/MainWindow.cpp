/*
 * Builds the main window around a root view handed in by the caller and fills its application
 * menu. Menu choices go out through the callbacks in Commands, except the update check, which goes
 * straight to the Updates object. That object is held by reference, so it must outlive the window.
 */
#include "app/MainWindow.h"

#include "app/MenuBarMenu.h"
#include "app/RootView.h"
#include "platform/system/Translations.h"
#include "ui/AboutView.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Updates.h"

#include <QMenuBar>

namespace lunessa {

MainWindow::MainWindow(RootView* content, Updates& updates, const Commands& commands, QWidget* parent)
    : QMainWindow(parent)
    , m_root(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("main"));
    setWindowTitle(lunessa::tr("Lunessa"));
    setCentralWidget(content);

    m_applicationMenu = menuBar()->addMenu(QStringLiteral("Lunessa"));
    // Styled when first opened: a style sheet gives the menu a style of its
    // own, work the window's first frame does not need.
    connect(m_applicationMenu, &QMenu::aboutToShow, m_applicationMenu, [menu = m_applicationMenu] {
        if (menu->styleSheet().isEmpty())
            menu->setStyleSheet(MenuBarMenu::styleSheet());
    });
    m_applicationMenu->addAction(makeAboutMenuItem(m_applicationMenu, commands.openAbout));
    QAction* check = m_applicationMenu->addAction(lunessa::tr("Check for Updates…"));
    check->setEnabled(updates.canCheck());
    // The action is the connection's context, so closing the window ends the connection and a
    // later change never reaches a deleted action.
    connect(&updates, &Updates::canCheckChanged, check, [check, &updates] { check->setEnabled(updates.canCheck()); });
    connect(check, &QAction::triggered, this, [&updates] { updates.controller().checkForUpdates(); });
    m_applicationMenu->addSeparator();
    QAction* settings = m_applicationMenu->addAction(lunessa::tr("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The callback is copied because `commands` may be a temporary that is gone by the first
    // click. Calling an empty std::function would throw, hence the test.
    connect(settings, &QAction::triggered, this, [open = commands.openSettings] {
        if (open)
            open();
    });
    m_applicationMenu->addSeparator();
    QAction* quit = m_applicationMenu->addAction(lunessa::tr("Quit Lunessa"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [q = commands.quit] {
        if (q)
            q();
    });

    QPalette bar = menuBar()->palette();
    bar.setColor(QPalette::Window, CoolDarkPalette::canvasBackground);
    menuBar()->setPalette(bar);
    // Without this the bar need not paint its Window colour itself.
    menuBar()->setAutoFillBackground(true);
    resize(1100, 720);
}

} // namespace lunessa
