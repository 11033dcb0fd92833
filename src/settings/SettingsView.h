#pragma once

#include "settings/SettingsHooks.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace lunessa {

class DisplaysSettingsTab;
class GeneralSettingsTab;
class Updates;
class WallpaperManager;

// The content of the settings window: a row of two tabs, "General" and
// "Displays", over the selected tab's page. Always 480 points wide; as high as
// the tab bar and the selected page together. When the view is the only
// content of its window, the window takes that size too (it changes with the
// selected tab and when the General tab grows its legacy rows).
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 480;
    static constexpr int tabBarHeight = 58;

    // Without hooks, the application's own (SettingsHooks::standard()).
    SettingsView(WallpaperManager& manager, Updates& updates, QWidget* parent = nullptr);
    SettingsView(WallpaperManager& manager, Updates& updates, const SettingsHooks& hooks, QWidget* parent = nullptr);

    GeneralSettingsTab* generalTab() const { return m_general; }
    DisplaysSettingsTab* displaysTab() const { return m_displays; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QAbstractButton* tabButton(int index) const;

    // The size the view (and its window) takes for the selected tab.
    QSize windowSize() const;

Q_SIGNALS:
    void windowSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSize();

    GeneralSettingsTab* m_general = nullptr;
    DisplaysSettingsTab* m_displays = nullptr;
    QList<QWidget*> m_pages;
    QButtonGroup* m_buttons = nullptr;
    int m_current = 0;
};

} // namespace lunessa
