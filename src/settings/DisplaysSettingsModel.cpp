/*
 * Keeps the displays, the resolution proposals and the slider position as a snapshot, and runs a
 * mode change as a trial. matchWindowSizes() applies a proposal for the session, records the
 * earlier modes and origins in m_pending and starts a countdown; keepModes() stores the change,
 * while revertModes() or the end of the countdown undoes it. m_pending is the shared switch: while
 * it is set, screen changes do not reload the snapshot and the arrangement test cannot start.
 * Keeping a change or a new arrangement also schedules a wallpaper refresh.
 */
#include "settings/DisplaysSettingsModel.h"

#include "displays/DisplayConfigurator.h"
#include "engine/WallpaperManager.h"
#include "model/AppSettings.h"
#include "platform/screens/DisplayServices.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>

namespace lunessa {

using namespace std::chrono_literals;

DisplaysSettingsModel::DisplaysSettingsModel(WallpaperManager& manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_settings(manager.settings())
    , m_services(*manager.services().displayServices)
    , m_clock(manager.clock())
{
    // Without a screen source the model still works, but then reloads only on its own actions. The
    // display services, in contrast, must exist. Nothing is read here: the lists stay empty until
    // the first reload.
    if (const auto& screens = manager.services().screens)
        connect(screens.get(), &ScreenSource::screensChanged, this, &DisplaysSettingsModel::screensChanged);
    // A change that waits for Keep or Revert never outlives the application.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DisplaysSettingsModel::revertModes);
}

DisplaysSettingsModel::~DisplaysSettingsModel()
{
    // Reverting comes first because it needs the members and services intact. The countdown shares
    // its handle, so cancelling it also reaches a coroutine that is still asleep.
    revertModes();
    cancelCountdown();
}

void DisplaysSettingsModel::setArrangementTest(ArrangementTestHooks hooks)
{
    m_arrangement = std::move(hooks);
    Q_EMIT arrangementChanged();
}

// ---- Lifecycle ----

void DisplaysSettingsModel::appeared()
{
    reloadDisplays();
    // The handler may be held by a test that outlives this model, so it captures a guarded pointer
    // and does nothing once the model is gone.
    if (m_arrangement.setOnFinish) {
        QPointer<DisplaysSettingsModel> model(this);
        m_arrangement.setOnFinish([model](bool kept) {
            if (model)
                model->arrangementFinished(kept);
        });
    }
    Q_EMIT arrangementChanged();
}

void DisplaysSettingsModel::disappeared()
{
    if (m_pending)
        revertModes();
}

void DisplaysSettingsModel::screensChanged()
{
    // While a change waits, the rows keep what they showed before it.
    if (!m_pending)
        reloadDisplays();
}

// ---- Window size: state ----

bool DisplaysSettingsModel::isCountingDown() const
{
    // The handle stays in m_countdown after a countdown is over, so its presence alone does not
    // mean that one is running.
    return m_countdown && !m_countdown->isCancelled() && m_pending.has_value();
}

void DisplaysSettingsModel::setIndex(double index)
{
    if (index == m_index)
        return;
    // Stored as given, fractions and out-of-range values included; selectedOption() does the
    // rounding and limiting.
    m_index = index;
    Q_EMIT stateChanged();
}

std::optional<DisplayScaling::Option> DisplaysSettingsModel::selectedOption() const
{
    if (m_options.isEmpty())
        return std::nullopt;
    const double rounded = std::round(m_index); // halves away from zero
    // With three options, an index of 1.5 rounds to 2, 7.2 is limited to 2 and -0.6 to 0. The
    // limits are tested on the double, so a huge index is never converted to an integer.
    const qsizetype last = m_options.size() - 1;
    const qsizetype position = rounded <= 0 ? 0 : rounded >= double(last) ? last : qsizetype(rounded);
    return m_options.at(position);
}

QMap<quint32, ScreenMode> DisplaysSettingsModel::currentModes() const
{
    // These modes come from the last reload, not from the display system at this moment.
    QMap<quint32, ScreenMode> modes;
    for (const ScalingDisplay& display : m_displays)
        modes.insert(display.id, display.current);
    return modes;
}

bool DisplaysSettingsModel::canMatch() const
{
    const auto option = selectedOption();
    // The maps are compared by display id as well as mode, so a proposal that covers a different
    // set of displays also counts as a difference.
    return option && currentModes() != option->modes;
}

void DisplaysSettingsModel::reloadDisplays()
{
    // The order matters: the options are made from the displays, and the closest option from both.
    // The count of connected displays is separate because it can be larger than the list of those
    // that can be scaled; noMatchText() relies on that. With no closest option the slider goes to
    // 0.
    m_displays = DisplayConfigurator::scalingDisplays(m_services, m_settings.displayDiagonals());
    m_connectedDisplays = DisplayConfigurator::activeDisplayIDs(m_services).size();
    m_options = DisplayScaling::options(m_displays);
    const std::optional<qsizetype> closest = DisplayScaling::closestOptionIndex(m_options, m_displays);
    m_index = closest ? double(*closest) : 0.0;
    Q_EMIT displaysReloaded();
}

QString DisplaysSettingsModel::sizeText(const ScreenMode& mode)
{
    return QString::number(mode.width) + QStringLiteral(" × ") + QString::number(mode.height);
}

QString DisplaysSettingsModel::modeText(const ScalingDisplay& display) const
{
    const QString now = sizeText(display.current);
    if (const auto option = selectedOption()) {
        const auto proposed = option->modes.constFind(display.id);
        // The texts are compared, not the modes, so a proposal that changes something other than
        // width or height shows no arrow.
        if (proposed != option->modes.cend() && sizeText(*proposed) != now)
            return lunessa::tr("Now %1 → %2").arg(now, sizeText(*proposed));
    }
    return lunessa::tr("Now %1").arg(now);
}

double DisplaysSettingsModel::diagonalInches(const ScalingDisplay& display)
{
    // For example 23.54 becomes 235.4, is rounded to 235 and gives 23.5.
    return std::round(display.diagonalInches() * 10) / 10;
}

void DisplaysSettingsModel::setDiagonal(double inches, const ScalingDisplay& display)
{
    // Also refuses NaN.
    if (!(inches >= 5 && inches <= 120))
        return;
    // Reads the displays without overrides to learn what the hardware reports. If the display is
    // no longer found this stays 0, and any accepted diagonal is then stored as an override.
    double reported = 0;
    for (const ScalingDisplay& own : DisplayConfigurator::scalingDisplays(m_services, {})) {
        if (own.key == display.key) {
            reported = own.diagonalInches();
            break;
        }
    }
    const QString key = display.key;
    // Half of the tenth that the field shows. A display reporting 23.54 is shown as 23.5;
    // committing that differs by 0.04 and removes the override, while 23.6 differs by 0.06 and is
    // stored.
    if (std::abs(reported - inches) < 0.05)
        m_settings.modifyDisplayDiagonals([&key](AppSettings::DisplayDiagonals& d) { d.remove(key); });
    else
        m_settings.modifyDisplayDiagonals([&key, inches](AppSettings::DisplayDiagonals& d) { d.insert(key, inches); });
    // display may refer into m_displays, which this call replaces, so it must not be read
    // afterwards.
    reloadDisplays();
}

QString DisplaysSettingsModel::windowSizeFooter() const
{
    // A message takes the place of the explanation until the next successful matchWindowSizes()
    // clears it.
    if (m_message)
        return *m_message;
    return lunessa::tr("Lunessa picks a resolution for each display so a window keeps its size when you move it to "
                       "another display. Only sharp resolutions are offered. If a display reports the wrong size, "
                       "enter its diagonal.");
}

QString DisplaysSettingsModel::noMatchText() const
{
    if (m_connectedDisplays > 1)
        return lunessa::tr("Lunessa cannot change the resolutions of these displays, so it cannot match window sizes "
                           "across them.");
    return lunessa::tr("Connect a second display to match window sizes across displays.");
}

QString DisplaysSettingsModel::countdownText() const
{
    if (!m_pending)
        return {};
    return lunessa::tr("Keep these sizes? Lunessa goes back in %1 s.").arg(m_pending->secondsLeft);
}

// ---- Window size: changing modes ----

bool DisplaysSettingsModel::setModesOfActiveDisplays(const QMap<quint32, ScreenMode>& modes,
                                                     const QMap<quint32, QPointF>& origins, bool permanently)
{
    // A display unplugged while the change waited would make the whole
    // transaction fail, so only the displays still there are set.
    const QList<DisplayID> active = DisplayConfigurator::activeDisplayIDs(m_services);
    DisplayConfigurator::Modes presentModes;
    DisplayConfigurator::Origins presentOrigins;
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        if (active.contains(it.key()))
            presentModes.insert(it.key(), it.value());
    for (auto it = origins.cbegin(); it != origins.cend(); ++it)
        if (active.contains(it.key()))
            presentOrigins.insert(it.key(), it.value());
    // With none of the displays left there is nothing to set, and that counts as success so that
    // callers report no failure.
    if (presentModes.isEmpty() && presentOrigins.isEmpty())
        return true;
    return DisplayConfigurator::setDisplayModesAndOrigins(m_services, presentModes, presentOrigins, permanently);
}

void DisplaysSettingsModel::matchWindowSizes(const DisplayScaling::Option& option)
{
    const QMap<quint32, ScreenMode> previous = currentModes();
    // Where every display stands: the layout rule may move the neighbours of
    // a resized display, and going back must not depend on how it would
    // move them back (with equal heights it cannot tell centred from flush).
    const DisplayConfigurator::Origins previousOrigins = DisplayConfigurator::currentDisplayOrigins(m_services);
    DisplayError failure = kDisplayErrorNone;
    // Applied for the session only; keepModes() is what stores the modes permanently.
    if (!DisplayConfigurator::setDisplayModes(m_services, option.modes, false, &failure)) {
        if (failure == kDisplayErrorNoLayout) {
            // Nothing reached the display system, so there is nothing to put back.
            m_message = lunessa::tr("Lunessa found no way to keep the displays side by side at these resolutions. "
                                    "Nothing was changed.");
        } else {
            m_message = lunessa::tr("The display system did not accept these resolutions. Nothing was changed.");
            // Other failures can come after the display system was reached, so the earlier modes
            // and places are set again.
            DisplayConfigurator::setDisplayModesAndOrigins(m_services, previous, previousOrigins, false);
        }
        Q_EMIT stateChanged();
        return;
    }
    m_message.reset();
    // Must be set before runCountdown() starts, because its loop reads m_pending at once and would
    // end without it.
    m_pending = Pending{previous, previousOrigins, option.modes, countdownSeconds};
    // The old handle is cancelled before it is replaced, so a countdown still asleep from an
    // earlier match cannot count down the new change too.
    cancelCountdown();
    m_countdown = std::make_shared<TaskHandle>();
    Q_EMIT stateChanged();
    Q_EMIT arrangementChanged();
    runCountdown(QPointer<DisplaysSettingsModel>(this), m_clock, m_countdown);
}

QCoro::Task<void> DisplaysSettingsModel::runCountdown(QPointer<DisplaysSettingsModel> model, Clock& clock,
                                                      std::shared_ptr<TaskHandle> handle)
{
    while (model && model->m_pending && model->m_pending->secondsLeft > 0) {
        co_await clock.sleep(1000ms);
        // The model can go, or the change can be kept, reverted or replaced during the sleep. The
        // handle tells these apart where m_pending cannot, since a newer match sets it again. From
        // 15 the loop sleeps fifteen times before it ends with 0.
        if (handle->isCancelled() || !model)
            co_return;
        if (model->m_pending) {
            model->m_pending->secondsLeft -= 1;
            Q_EMIT model->stateChanged();
        }
    }
    // The last step and the revert follow each other directly: the text
    // never shows 0.
    if (model && !handle->isCancelled())
        model->revertModes();
}

void DisplaysSettingsModel::cancelCountdown()
{
    if (m_countdown)
        m_countdown->cancel();
}

void DisplaysSettingsModel::revertModes()
{
    // Hiding the tab, the countdown, quitting and the destructor can all lead here, so a second
    // call must do nothing.
    if (!m_pending)
        return;
    cancelCountdown();
    // Copied and cleared before the modes are set, so a screen change reported meanwhile can
    // reload the rows and a nested call returns at the check above.
    const Pending pending = *m_pending;
    m_pending.reset();
    if (!setModesOfActiveDisplays(pending.previous, pending.previousOrigins, false)) {
        qCWarning(lcDisplays) << "Going back to the earlier display modes failed";
        m_message = lunessa::tr("The display system did not go back to the earlier resolutions.");
    }
    // Reloads after a failure as well, so the rows show what is really set.
    reloadDisplays();
    Q_EMIT arrangementChanged();
}

void DisplaysSettingsModel::keepModes()
{
    if (!m_pending)
        return;
    cancelCountdown();
    const Pending pending = *m_pending;
    m_pending.reset();
    // The applied modes are set once more, now permanently. No origins are passed, so the places
    // from before the change are not brought back.
    if (!setModesOfActiveDisplays(pending.applied, {}, true)) {
        qCWarning(lcDisplays) << "Keeping the display modes failed";
        m_message = lunessa::tr("The display system did not keep these resolutions for later sessions.");
    }
    reloadDisplays();
    Q_EMIT arrangementChanged();
    startDelayedReapply();
}

void DisplaysSettingsModel::startDelayedReapply()
{
    // Hands over the manager and the clock instead of this model, so the task can finish after the
    // tab is gone. The clock is held by reference and must outlive the wait.
    runDelayedReapply(QPointer<WallpaperManager>(&m_manager), m_clock);
}

QCoro::Task<void> DisplaysSettingsModel::runDelayedReapply(QPointer<WallpaperManager> manager, Clock& clock)
{
    // The tab going does not cancel this: the displays have settled by then,
    // and the wallpaper is made again for their new sizes. Only the engine
    // going (at quit) does.
    co_await clock.sleep(1000ms);
    if (!manager)
        co_return;
    QCoro::Task<void> reapplying = manager->refreshAndReapply();
    co_await std::move(reapplying);
}

// ---- Arrangement ----

bool DisplaysSettingsModel::canCheckArrangement() const
{
    // A missing isRunning hook counts as not running. A waiting change blocks the test because
    // reverting it would put the earlier origins back over the user's moves.
    const bool running = m_arrangement.isRunning && m_arrangement.isRunning();
    return bool(m_arrangement.start) && !running && !m_pending;
}

void DisplaysSettingsModel::arrangementRunningChanged()
{
    Q_EMIT arrangementChanged();
}

void DisplaysSettingsModel::checkArrangement()
{
    // Checked again here since the state may have changed after the button was drawn; it also
    // guarantees that start can be called.
    if (!canCheckArrangement())
        return;
    m_arrangement.start();
    Q_EMIT arrangementChanged();
}

void DisplaysSettingsModel::arrangementFinished(bool kept)
{
    // Only a stored new arrangement needs the wallpapers made again; the rows are reloaded either
    // way.
    if (kept)
        startDelayedReapply();
    reloadDisplays();
    Q_EMIT arrangementChanged();
}

// ---- Ports ----

QString DisplaysSettingsModel::placementText(const PortArrangements::Placement& placement)
{
    QString side;
    switch (placement.side) {
    case PortArrangements::Side::Left: side = lunessa::tr("left"); break;
    case PortArrangements::Side::Right: side = lunessa::tr("right"); break;
    case PortArrangements::Side::Above: side = lunessa::tr("above"); break;
    case PortArrangements::Side::Below: side = lunessa::tr("below"); break;
    }
    const QString port = placement.port.type + QLatin1Char(' ') + QString::number(placement.port.number);
    // All three texts go in with one call, so a percent sign and digit inside a name are not taken
    // for a placeholder. A placement named Desk on port type HDMI, number 2, left side, gives
    // "Desk on HDMI 2, left".
    return lunessa::tr("%1 on %2, %3").arg(placement.name, port, side);
}

void DisplaysSettingsModel::forgetPortArrangement(const QString& key)
{
    m_settings.modifyPortArrangements([&key](PortArrangements& arrangements) {
        arrangements.entries.removeIf([&key](const PortArrangements::Entry& e) { return e.key == key; });
    });
    // Saving follows the edit so that the removal is part of what is saved. An unknown key removes
    // nothing, but the save still runs.
    m_settings.savePortArrangements();
}

} // namespace lunessa
