#pragma once

#include <QMainWindow>

#include <functional>

class QMenu;

namespace lunessa {

class RootView;
class Updates;

// The main window ("Lunessa"): the root view as its content, and the
// application menu with "About Lunessa" and "Check for Updates…" (enabled only
// while a check can start), then Settings and Quit. Closing it destroys it;
// the application makes a fresh one when it is opened again.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> openAbout;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    MainWindow(RootView* content, Updates& updates, const Commands& commands, QWidget* parent = nullptr);

    RootView* rootView() const { return m_root; }
    QMenu* applicationMenu() const { return m_applicationMenu; }

private:
    RootView* m_root;
    QMenu* m_applicationMenu;
};

} // namespace lunessa
