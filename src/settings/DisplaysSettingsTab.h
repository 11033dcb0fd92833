#pragma once

#include "displays/DisplayScaling.h"
#include "displays/PortArrangements.h"
#include "displays/ScalingDisplay.h"
#include "settings/ArrangementTestHooks.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace lunessa {

class AppSettings;
class Clock;
class CoolDarkButton;
class DisplayServices;
class FormRow;
class FormSection;
class NumberField;
class SettingsForm;
class StepSlider;
class SwitchToggle;
class TaskHandle;
class WallpaperManager;

// The Displays tab of the settings window. "Window size" lists the connected
// displays with a diagonal field each and proposes display modes under which
// a window keeps its physical size between displays; "Match Window Sizes"
// switches to them for the session and counts 15 seconds down to going back,
// unless the user keeps them. "Check Arrangement…" starts the arrangement
// test; "Ports" switches the arrangement by port and lists and forgets the
// arrangements remembered per port layout.
//
// Shown and hidden with the tab: showing reads the displays again, hiding
// (switching tabs, closing the window) goes back from a change that waits
// for Keep or Revert, and so does quitting the application.
class DisplaysSettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 600;
    static constexpr int countdownSeconds = 15;

    // A session change of display modes that waits for Keep or Revert.
    struct Pending {
        QMap<quint32, ScreenMode> previous; // every listed display's mode before the change
        QMap<quint32, ScreenMode> applied;  // the modes of the applied proposal
        int secondsLeft = countdownSeconds;

        bool operator==(const Pending&) const = default;
    };

    // The arrangement test comes from `makeArrangementTest` when the tab is
    // made (none: the tab has no arrangement test).
    explicit DisplaysSettingsTab(WallpaperManager& manager,
                                 std::function<ArrangementTestHooks(DisplaysSettingsTab&)> makeArrangementTest = {},
                                 QWidget* parent = nullptr);
    ~DisplaysSettingsTab() override;

    WallpaperManager& manager() const { return m_manager; }

    // ---- State ----
    const QList<ScalingDisplay>& displays() const { return m_displays; }
    const QList<DisplayScaling::Option>& options() const { return m_options; }
    double index() const { return m_index; }
    // The slider's position (an index into options()).
    void setIndex(double index);
    const std::optional<Pending>& pending() const { return m_pending; }
    const std::optional<QString>& message() const { return m_message; }
    // Whether a countdown task is running (not cancelled, not ended).
    bool isCountingDown() const;

    // ---- Window size ----
    std::optional<DisplayScaling::Option> selectedOption() const;
    QMap<quint32, ScreenMode> currentModes() const;
    void reloadDisplays();
    // "Now 1920 × 1080", or "Now 1920 × 1080 → 1280 × 720" when the selected
    // proposal changes the display's size in points.
    QString modeText(const ScalingDisplay& display) const;
    // The diagonal the row's field shows, to one decimal.
    double diagonalInches(const ScalingDisplay& display) const;
    // The field's commit: a diagonal of 5 to 120 inches becomes the display's
    // override, or removes it when it is what the display reports.
    void setDiagonal(double inches, const ScalingDisplay& display);
    void matchWindowSizes(const DisplayScaling::Option& option);
    void revertModes();
    void keepModes();
    QString windowSizeFooter() const;
    static QString sizeText(const ScreenMode& mode);

    // ---- Arrangement and ports ----
    void checkArrangement();
    void arrangementFinished(bool kept);
    // The test started or ended: "Check Arrangement…" follows.
    void arrangementRunningChanged();
    void forgetPortArrangement(const QString& key);
    // "<name> on <port type> <number>, <side>".
    static QString placementText(const PortArrangements::Placement& placement);

    // ---- Lifecycle (run by show and hide events and screen changes) ----
    void appeared();
    void disappeared();
    void screensChanged();

    // ---- Widgets ----
    SettingsForm* form() const { return m_form; }
    FormSection* windowSizeSection() const { return m_windowSection; }
    FormSection* arrangementSection() const { return m_arrangementSection; }
    FormSection* portsSection() const { return m_portsSection; }
    QList<FormRow*> displayRows() const { return m_displayRows; }
    QList<NumberField*> diagonalFields() const { return m_diagonalFields; }
    StepSlider* slider() const { return m_slider; }
    QLabel* spreadLabel() const { return m_spreadLabel; }
    CoolDarkButton* matchButton() const { return m_matchButton; }
    QLabel* countdownLabel() const { return m_countdownLabel; }
    CoolDarkButton* revertButton() const { return m_revertButton; }
    CoolDarkButton* keepButton() const { return m_keepButton; }
    CoolDarkButton* checkArrangementButton() const { return m_checkArrangement; }
    SwitchToggle* arrangeByPortToggle() const { return m_portToggle; }
    QList<FormRow*> portArrangementRows() const { return m_portRows; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QCoro::Task<void> runCountdown(QPointer<DisplaysSettingsTab> tab, Clock& clock,
                                          std::shared_ptr<TaskHandle> handle);
    static QCoro::Task<void> runDelayedReapply(WallpaperManager& manager, Clock& clock);
    void startDelayedReapply();
    void cancelCountdown();
    bool setModesOfActiveDisplays(const QMap<quint32, ScreenMode>& modes, bool permanently);

    void buildWindowSizeSection();
    void updateSizeControls();
    void buildArrangementSection();
    void updateArrangementButton();
    void buildPortsSection();
    void rebuildPortRows();

    WallpaperManager& m_manager;
    AppSettings& m_settings;
    DisplayServices& m_services;
    Clock& m_clock;

    QList<ScalingDisplay> m_displays;
    QList<DisplayScaling::Option> m_options;
    double m_index = 0;
    std::optional<Pending> m_pending;
    std::shared_ptr<TaskHandle> m_countdown;
    std::optional<QString> m_message;
    ArrangementTestHooks m_arrangement;

    SettingsForm* m_form = nullptr;
    FormSection* m_windowSection = nullptr;
    QList<FormRow*> m_displayRows;
    QList<NumberField*> m_diagonalFields;
    FormRow* m_sliderRow = nullptr;
    StepSlider* m_slider = nullptr;
    FormRow* m_spreadRow = nullptr;
    QLabel* m_spreadLabel = nullptr;
    FormRow* m_actionRow = nullptr;
    CoolDarkButton* m_matchButton = nullptr;
    QWidget* m_countdownRow = nullptr;
    QLabel* m_countdownLabel = nullptr;
    CoolDarkButton* m_revertButton = nullptr;
    CoolDarkButton* m_keepButton = nullptr;

    FormSection* m_arrangementSection = nullptr;
    CoolDarkButton* m_checkArrangement = nullptr;

    FormSection* m_portsSection = nullptr;
    SwitchToggle* m_portToggle = nullptr;
    QList<FormRow*> m_portRows;
};

} // namespace lunessa
