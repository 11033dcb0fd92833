// The active preset, and the display watch: screen changes, the port
// arrangement and the preset per display setup.

#include "engine/WallpaperManager.h"

#include "displays/DisplayConfigurator.h"
#include "displays/DisplaySetup.h"
#include "displays/PortArrangements.h"
#include "displays/PortLayout.h"
#include "model/AppSettings.h"
#include "platform/desktop/DesktopPictureWatch.h"
#include "platform/formats/Uuid.h"
#include "platform/screens/DisplayServices.h"
#include "platform/screens/PortRegistry.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"
#include "platform/system/UserDefaults.h"

#include <QPointer>


#include <chrono>

namespace lunessa {

namespace {

using namespace std::chrono_literals;

// How long a burst of screen changes must be quiet before the setup check runs,
// and how long the displays get to settle after their arrangement was restored.
constexpr auto kSetupCheckDelay = 2000ms;
constexpr auto kSettleDelay = 1000ms;

// The body of one scheduled setup check. It holds the engine weakly: an
// engine gone during the wait ends it.
QCoro::Task<void> delayedSetupCheck(QPointer<WallpaperManager> engine, TaskHandlePtr handle, Clock* clock)
{
    co_await clock->sleepContinuous(kSetupCheckDelay);
    if (handle->isCancelled() || !engine)
        co_return;
    co_await engine->runSetupCheck();
}

} // namespace

void WallpaperManager::setActivePreset(const std::optional<QUuid>& id)
{
    setActivePresetIdValue(id);
    if (!id) {
        defaults().remove(QLatin1String(activePresetKey));
        return;
    }
    defaults().set(QLatin1String(activePresetKey), DefaultsValue(uuidString(*id)));

    bool known = false;
    for (const SavedPreset& preset : m_presets) {
        if (preset.id == *id) {
            known = true;
            break;
        }
    }
    if (!known)
        return;

    const DisplaySetup setup = currentDisplaySetup();
    if (!setup.displays.isEmpty()) {
        AppSettings& appSettings = settings();
        appSettings.modifyDisplaySetupAssignments(
            [&](DisplaySetupAssignments& assignments) { assignments.assign(*id, setup); });
        appSettings.saveDisplaySetupAssignments();
    }
    setLastDisplaySetupKey(setup.key());
}

void WallpaperManager::startDisplayWatch()
{
    if (m_displayWatch)
        return;
    setDisplayWatch(std::make_shared<TaskHandle>());
    watchScreenParameters();
    scheduleSetupCheck();
    if (m_services.pictureResets) {
        connect(m_services.pictureResets.get(), &DesktopPictureWatch::picturesDropped, this,
                [this] { restoreDesktopPictures(); });
        m_services.pictureResets->start();
    }
}

QCoro::Task<void> WallpaperManager::watchScreenParameters()
{
    // Every notification is handled the moment it is sent, so none of a burst
    // is missed; the connection ends with the engine or the screen source.
    const TaskHandlePtr handle = m_displayWatch;
    connect(m_services.screens.get(), &ScreenSource::screensChanged, this, [this, handle] {
        if (handle && handle->isCancelled())
            return;
        // The screens are rebuilt at once; only the setup check waits. A
        // display that came back gets the switched picture now due.
        refreshScreens();
        followScreenChange();
        scheduleSetupCheck();
    });
    co_return;
}

void WallpaperManager::scheduleSetupCheck()
{
    if (m_pendingSetupCheck)
        m_pendingSetupCheck->cancel();
    const TaskHandlePtr handle = std::make_shared<TaskHandle>();
    setPendingSetupCheck(handle);
    delayedSetupCheck(QPointer<WallpaperManager>(this), handle, &clock());
}

QCoro::Task<void> WallpaperManager::runSetupCheck()
{
    // The check that runs is the pending one; a newer schedule cancels it.
    const TaskHandlePtr handle = m_pendingSetupCheck;
    QPointer<WallpaperManager> engine(this);

    if (restorePortArrangement()) {
        setNeedsRenderAfterArranging(true);
        co_await clock().sleepContinuous(kSettleDelay);
        if (!engine || (handle && handle->isCancelled()))
            co_return;  // the re-render stays due for the next check
        refreshScreens();
    }

    const bool applied = co_await applyPresetForDisplaySetup();
    if (!engine)
        co_return;
    if (m_needsRenderAfterArranging) {
        setNeedsRenderAfterArranging(false);
        if (!applied)
            co_await refreshAndReapply();
    }
}

bool WallpaperManager::restorePortArrangement()
{
    PortLayout layout;
    if (m_services.ports)
        layout.displays = DisplayConfigurator::portLayoutDisplays(*m_services.displayServices, *m_services.ports);

    AppSettings& appSettings = settings();
    const PortArrangements stored = appSettings.portArrangements();
    const PortArrangements::Decision decision =
        stored.arrangementToRestore(appSettings.arrangesDisplaysByPort(), m_lastPortLayoutKey, layout);
    setLastPortLayoutKey(layout.key());

    switch (decision.kind) {
    case PortArrangements::Decision::Kind::None:
        return false;
    case PortArrangements::Decision::Kind::Record:
        if (stored.matches(layout))
            return false;
        appSettings.modifyPortArrangements([&layout](PortArrangements& arrangements) { arrangements.record(layout); });
        appSettings.savePortArrangements();
        return false;
    case PortArrangements::Decision::Kind::Restore: {
        qCInfo(lcWallpaper) << "Displays moved to other sockets, restoring their arrangement";
        const bool restored = DisplayConfigurator::restoreDisplayOrigins(*m_services.displayServices, decision.origins);
        // A restored arrangement is in use: it is kept when older ones are forgotten.
        if (restored && layout.key()) {
            appSettings.modifyPortArrangements([&layout](PortArrangements& arrangements) {
                arrangements.markUsed(*layout.key());
            });
        }
        return restored;
    }
    }
    return false;
}

QCoro::Task<bool> WallpaperManager::applyPresetForDisplaySetup()
{
    const DisplaySetup setup = currentDisplaySetup();
    AppSettings& appSettings = settings();
    const bool switches = appSettings.switchesWithDisplays();
    const std::optional<QString> previousKey = m_lastDisplaySetupKey;
    // A check where the setup stayed the same costs the same in any library:
    // the presets are looked at only for a setup that has a preset of its own.
    const QString key = setup.key();
    std::optional<QUuid> target;
    if (switches && !setup.displays.isEmpty() && (!previousKey || *previousKey != key))
        target = appSettings.displaySetupAssignments().presetId(key);
    setLastDisplaySetupKey(key);
    if (!target)
        co_return false;

    std::optional<SavedPreset> preset;
    for (const SavedPreset& p : m_presets) {
        if (p.id == *target) {
            preset = p;
            break;
        }
    }
    if (!preset)
        co_return false;

    qCInfo(lcWallpaper).noquote()
        << QStringLiteral("Display setup changed, applying preset %1").arg(uuidString(preset->id));
    QPointer<WallpaperManager> engine(this);
    const bool ok = co_await applyPreset(*preset);
    if (!engine)
        co_return false;
    if (ok)
        setActivePreset(preset->id);
    co_return ok;
}

} // namespace lunessa
