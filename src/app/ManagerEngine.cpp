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
    co_return co_await m_manager->applyPreset(std::move(preset));
}

void ManagerEngine::setActivePreset(std::optional<QUuid> presetId)
{
    // The engine does not store the active preset or record it for the
    // display setup yet; until it does, the choice lasts for this run only.
    m_manager->setActivePresetIdValue(presetId);
}

void ManagerEngine::startDisplayWatch()
{
    // The engine has no display watch yet; screens are read at start-up.
}

void ManagerEngine::openDocument(const QUrl& url)
{
    // The engine cannot import wallpaper archives yet.
    qCWarning(lcSharing).noquote() << "Opening documents is not available yet; ignored" << url.toString();
}

} // namespace lunessa
