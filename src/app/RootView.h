#pragma once

#include "app/RouteScreen.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace lunessa {

class AppNavigation;
class AppSettings;
class ClockSettingsWatcher;
class WallpaperManager;

// Builds the screens the main window routes to. The application supplies the
// real gallery, editor, wizard and creation modal; tests supply their own.
struct ShellScreens {
    std::function<QWidget*(const RouteScreen& screen, QWidget* parent)> makeScreen;
    std::function<QWidget*(QWidget* parent)> makeCreationModal;
};

// The content of the main window: the screen of the current route with the
// creation modal above it while it is open, on the darkest background, at
// least 900 x 600. Each time it is shown it starts the engine's display watch
// and, while the first-run wizard is switched on and not completed, sends the
// window to the wizard. Documents opened with the application go to the engine.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;

    RootView(WallpaperManager& manager, AppNavigation& navigation, AppSettings& settings, ShellScreens screens,
             bool firstRunOpensWizard, QWidget* parent = nullptr);

    // The screen shown now and the widget drawing it. The first screen is made
    // when the view is first shown or asked for (or the route changes), so a
    // first run sent to the wizard never makes the gallery it leaves at once.
    // After an animated change the new screen is made on the next turn of the
    // event loop, or when asked for before that.
    std::optional<RouteScreen> currentScreen() const;
    QWidget* screenWidget() const;
    // The creation modal while it is drawn, else null.
    QWidget* creationModal() const { return m_modal; }

    // Every local file goes to the engine, which opens wallpaper archives only;
    // other URLs are ignored with a warning.
    void openURLs(const QList<QUrl>& urls);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateScreen();
    void ensureScreen();
    void makeScreen();
    void makeDueScreen();
    void updateCreationModal();
    void onAppear();

    WallpaperManager& m_manager;
    AppNavigation& m_navigation;
    AppSettings& m_settings;
    ShellScreens m_screens;
    bool m_firstRunOpensWizard;
    std::optional<RouteScreen> m_current;
    QPointer<QWidget> m_screen;
    // The route's screen is still to be made (after an animated change).
    bool m_screenDue = false;
    QTimer* m_screenTimer = nullptr;
    QPointer<QWidget> m_modal;
    ClockSettingsWatcher* m_clockSettings = nullptr;
};

} // namespace lunessa
