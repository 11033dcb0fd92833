#pragma once

#include "settings/ArrangementTestHooks.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace lunessa {

class CoolDarkButton;
class DisplaysSettingsModel;
class FormRow;
class FormSection;
class NumberField;
class SettingsForm;
class StepSlider;
class SwitchToggle;
class WallpaperManager;

// The Displays tab of the settings window, drawing a DisplaysSettingsModel.
// "Window size" lists the connected displays with a diagonal field each and
// proposes display modes under which a window keeps its physical size between
// displays; "Match Window Sizes" switches to them for the session and counts
// 15 seconds down to going back, unless the user keeps them. "Check
// Arrangement…" starts the arrangement test; "Ports" switches the arrangement
// by port and lists and forgets the arrangements remembered per port layout.
//
// Shown and hidden with the tab: showing reads the displays again, hiding
// (switching tabs, closing the window) goes back from a change that waits
// for Keep or Revert, and so does quitting the application.
//
// The controls carry object names for tests: "windowSizeSection",
// "displayRow" and "diagonalField" (one per display), "sizeSlider",
// "spreadLabel", "matchButton", "countdownLabel", "revertButton",
// "keepButton", "arrangementSection", "checkArrangementButton",
// "portsSection", "arrangeByPortToggle" and "portArrangementRow" (one per
// remembered layout).
class DisplaysSettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 600;

    // The arrangement test comes from `makeArrangementTest` when the tab is
    // made (none: the tab has no arrangement test).
    explicit DisplaysSettingsTab(WallpaperManager& manager,
                                 const std::function<ArrangementTestHooks(DisplaysSettingsTab&)>& makeArrangementTest = {},
                                 QWidget* parent = nullptr);
    ~DisplaysSettingsTab() override;

    WallpaperManager& manager() const;
    DisplaysSettingsModel* model() const { return m_model.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWindowSizeSection();
    void updateSizeControls();
    void buildArrangementSection();
    void updateArrangementButton();
    void buildPortsSection();
    void rebuildPortRows();

    std::unique_ptr<DisplaysSettingsModel> m_model;

    SettingsForm* m_form = nullptr;
    FormSection* m_windowSection = nullptr;
    QList<FormRow*> m_displayRows;
    StepSlider* m_slider = nullptr;
    QLabel* m_spreadLabel = nullptr;
    FormRow* m_actionRow = nullptr;
    CoolDarkButton* m_matchButton = nullptr;
    QWidget* m_countdownRow = nullptr;
    QLabel* m_countdownLabel = nullptr;

    FormSection* m_arrangementSection = nullptr;
    CoolDarkButton* m_checkArrangement = nullptr;

    FormSection* m_portsSection = nullptr;
    SwitchToggle* m_portToggle = nullptr;
};

} // namespace lunessa
