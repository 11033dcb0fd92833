#pragma once

#include "displays/DisplayScaling.h"
#include "displays/PortArrangements.h"
#include "displays/ScalingDisplay.h"
#include "settings/ArrangementTestHooks.h"

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace lunessa {

class AppSettings;
class Clock;
class DisplayServices;
class TaskHandle;
class WallpaperManager;

// The Displays tab's state and actions, without widgets: the displays and the
// proposals of "Window size", the slider position, the session change of
// display modes that waits for Keep or Revert (with its 15-second countdown
// and the re-apply one second after Keep), the arrangement test's button and
// the arrangements remembered per port layout. DisplaysSettingsTab draws it:
// it rebuilds its rows on displaysReloaded() and updates its controls on
// stateChanged().
//
// A change that waits for Keep or Revert goes back when the tab is hidden,
// when the model goes, and when the application quits.
class DisplaysSettingsModel : public QObject {
    Q_OBJECT
public:
    static constexpr int countdownSeconds = 15;

    // A session change of display modes that waits for Keep or Revert.
    struct Pending {
        QMap<quint32, ScreenMode> previous; // every listed display's mode before the change
        QMap<quint32, QPointF> previousOrigins; // and every display's place before it
        QMap<quint32, ScreenMode> applied;  // the modes of the applied proposal
        int secondsLeft = countdownSeconds;

        bool operator==(const Pending&) const = default;
    };

    explicit DisplaysSettingsModel(WallpaperManager& manager, QObject* parent = nullptr);
    ~DisplaysSettingsModel() override;

    WallpaperManager& manager() const { return m_manager; }
    AppSettings& settings() const { return m_settings; }
    // The arrangement test to start (none: "Check Arrangement…" stays disabled).
    void setArrangementTest(ArrangementTestHooks hooks);

    // ---- Window size ----
    const QList<ScalingDisplay>& displays() const { return m_displays; }
    const QList<DisplayScaling::Option>& options() const { return m_options; }
    double index() const { return m_index; }
    // The slider's position (an index into options()).
    void setIndex(double index);
    const std::optional<Pending>& pending() const { return m_pending; }
    const std::optional<QString>& message() const { return m_message; }
    // Whether a countdown task is running (not cancelled, not ended).
    bool isCountingDown() const;
    std::optional<DisplayScaling::Option> selectedOption() const;
    QMap<quint32, ScreenMode> currentModes() const;
    // Whether the selected proposal differs from what is set.
    bool canMatch() const;
    // Reads the displays and the proposals again; the slider goes to the
    // proposal closest to what is set.
    void reloadDisplays();
    // "Now 1920 × 1080", or "Now 1920 × 1080 → 1280 × 720" when the selected
    // proposal changes the display's size in points.
    QString modeText(const ScalingDisplay& display) const;
    // The diagonal the row's field shows, to one decimal.
    static double diagonalInches(const ScalingDisplay& display);
    // The field's commit: a diagonal of 5 to 120 inches becomes the display's
    // override, or removes it when it is what the display reports.
    void setDiagonal(double inches, const ScalingDisplay& display);
    void matchWindowSizes(const DisplayScaling::Option& option);
    void revertModes();
    void keepModes();
    QString windowSizeFooter() const;
    // What "Window size" says in place of the rows when fewer than two
    // displays can be matched: connect a second one, or, when several are
    // connected, that their resolutions cannot be changed.
    QString noMatchText() const;
    // "Keep these sizes? Lunessa goes back in 15 s." while a change waits.
    QString countdownText() const;
    static QString sizeText(const ScreenMode& mode);

    // ---- Arrangement and ports ----
    bool canCheckArrangement() const;
    void checkArrangement();
    void arrangementFinished(bool kept);
    // The test started or ended: "Check Arrangement…" follows.
    void arrangementRunningChanged();
    void forgetPortArrangement(const QString& key);
    // "<name> on <port type> <number>, <side>".
    static QString placementText(const PortArrangements::Placement& placement);

    // ---- Lifecycle (the tab's show and hide, and screen changes) ----
    void appeared();
    void disappeared();
    void screensChanged();

Q_SIGNALS:
    // The displays and proposals were read again.
    void displaysReloaded();
    // The position, the waiting change, its countdown or the message changed.
    void stateChanged();
    // Whether "Check Arrangement…" can start the test changed.
    void arrangementChanged();

private:
    static QCoro::Task<void> runCountdown(QPointer<DisplaysSettingsModel> model, Clock& clock,
                                          std::shared_ptr<TaskHandle> handle);
    static QCoro::Task<void> runDelayedReapply(QPointer<WallpaperManager> manager, Clock& clock);
    void startDelayedReapply();
    void cancelCountdown();
    bool setModesOfActiveDisplays(const QMap<quint32, ScreenMode>& modes, const QMap<quint32, QPointF>& origins,
                                  bool permanently);

    WallpaperManager& m_manager;
    AppSettings& m_settings;
    DisplayServices& m_services;
    Clock& m_clock;

    QList<ScalingDisplay> m_displays;
    qsizetype m_connectedDisplays = 0;
    QList<DisplayScaling::Option> m_options;
    double m_index = 0;
    std::optional<Pending> m_pending;
    std::shared_ptr<TaskHandle> m_countdown;
    std::optional<QString> m_message;
    ArrangementTestHooks m_arrangement;
};

} // namespace lunessa
