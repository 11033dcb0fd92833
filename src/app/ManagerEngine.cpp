/*
 * Adapts a WallpaperManager to the ShellEngine interface: calls pass through to the manager it
 * owns, and the manager's change signals are emitted again as the shell's own. No state is kept
 * here, so answers come from the manager at the time of the call.
 */
#include "app/ManagerEngine.h"

#include "engine/WallpaperManager.h"
#include "platform/Log.h"

namespace lunessa {

ManagerEngine::ManagerEngine(std::unique_ptr<WallpaperManager> manager, QObject* parent)
    : ShellEngine(parent)
    , m_manager(std::move(manager))
{
    connect(m_manager.get(), &WallpaperManager::presetsChanged, this, &ShellEngine::presetsChanged);
    connect(m_manager.get(), &WallpaperManager::activePresetIdChanged, this, &ShellEngine::activePresetIdChanged);
    connect(m_manager.get(), &WallpaperManager::isApplyingChanged, this, &ShellEngine::isApplyingChanged);
}

// Defined here, where WallpaperManager is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
ManagerEngine::~ManagerEngine() = default;

std::unique_ptr<ManagerEngine> ManagerEngine::makeStandard()
{
    return std::make_unique<ManagerEngine>(
        std::make_unique<WallpaperManager>(WallpaperManager::Services::platform()));
}

QList<SavedPreset> ManagerEngine::presets() const
{
    return m_manager->presets();
}

std::optional<QUuid> ManagerEngine::activePresetId() const
{
    return m_manager->activePresetId();
}

bool ManagerEngine::isApplying() const
{
    return m_manager->isApplying();
}

QCoro::Task<bool> ManagerEngine::applyPreset(SavedPreset preset)
{
    // The preset is taken by value, so the coroutine holds its own copy however late it runs.
    co_return co_await m_manager->applyPreset(std::move(preset));
}

void ManagerEngine::setActivePreset(std::optional<QUuid> presetId)
{
    m_manager->setActivePreset(presetId);
}

void ManagerEngine::startDisplayWatch()
{
    m_manager->startDisplayWatch();
}

void ManagerEngine::openDocument(const QUrl& url)
{
    if (!url.isLocalFile()) {
        qCWarning(lcSharing).noquote() << "Only local documents can be opened; ignored" << url.toString();
        return;
    }
    m_manager->openDocument(url.toLocalFile());
}

} // namespace lunessa
