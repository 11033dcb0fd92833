/*
 * Presents the application's WallpaperManager through the GalleryEngine interface that the gallery
 * is written against. Calls go straight to the manager and its change signals are re-emitted as
 * the interface's own, so a listener hears of changes made elsewhere in the application too.
 * Nothing is cached here: the manager holds the state.
 */
#include "gallery/ManagerGalleryEngine.h"

#include "engine/WallpaperManager.h"

#include <QDir>

namespace lunessa {

// The manager is borrowed by reference and must outlive the adapter.
ManagerGalleryEngine::ManagerGalleryEngine(WallpaperManager& manager, QObject* parent)
    : GalleryEngine(parent)
    , m_manager(manager)
{
    // Signal is connected to signal, so no slot is needed in between. A getter called from a
    // listener reads the manager directly. A new change signal in the interface needs its own line
    // here, or the gallery will not hear of it.
    connect(&manager, &WallpaperManager::presetsChanged, this, &GalleryEngine::presetsChanged);
    connect(&manager, &WallpaperManager::activePresetIdChanged, this, &GalleryEngine::activePresetIdChanged);
    connect(&manager, &WallpaperManager::isApplyingChanged, this, &GalleryEngine::isApplyingChanged);
    connect(&manager, &WallpaperManager::lastErrorChanged, this, &GalleryEngine::lastErrorChanged);
    connect(&manager, &WallpaperManager::importNoticeChanged, this, &GalleryEngine::importNoticeChanged);
    connect(&manager, &WallpaperManager::needsLegacyImportChanged, this, &GalleryEngine::needsLegacyImportChanged);
    connect(&manager, &WallpaperManager::hasDismissedLegacyImportChanged, this,
            &GalleryEngine::hasDismissedLegacyImportChanged);
}

QList<SavedPreset> ManagerGalleryEngine::presets() const
{
    return m_manager.presets();
}

void ManagerGalleryEngine::setPresets(const QList<SavedPreset>& presets)
{
    m_manager.setPresets(presets);
}

std::optional<QUuid> ManagerGalleryEngine::activePresetId() const
{
    return m_manager.activePresetId();
}

bool ManagerGalleryEngine::isApplying() const
{
    return m_manager.isApplying();
}

std::optional<QString> ManagerGalleryEngine::lastError() const
{
    return m_manager.lastError();
}

void ManagerGalleryEngine::setLastError(const std::optional<QString>& error)
{
    // An empty optional is passed on as it is. No signal is emitted here; a listener is notified
    // only if the manager emits its own.
    m_manager.setLastError(error);
}

std::optional<QString> ManagerGalleryEngine::importNotice() const
{
    return m_manager.importNotice();
}

void ManagerGalleryEngine::setImportNotice(const std::optional<QString>& notice)
{
    m_manager.setImportNotice(notice);
}

bool ManagerGalleryEngine::needsLegacyImport() const
{
    return m_manager.needsLegacyImport();
}

bool ManagerGalleryEngine::hasDismissedLegacyImport() const
{
    return m_manager.hasDismissedLegacyImport();
}

void ManagerGalleryEngine::setHasDismissedLegacyImport(bool dismissed)
{
    m_manager.setHasDismissedLegacyImport(dismissed);
}

QString ManagerGalleryEngine::legacyLibraryPath() const
{
    // The gallery opens its folder panel at this path, so without a known earlier library the
    // panel starts in the home directory.
    return m_manager.legacyLibraryPath().value_or(QDir::homePath());
}

QString ManagerGalleryEngine::libraryDirectory()
{
    return m_manager.libraryDirectory();
}

QCoro::Task<bool> ManagerGalleryEngine::applyPreset(SavedPreset preset)
{
    // Not a coroutine itself: the caller receives the manager's own task and awaits that, so
    // result and timing are the manager's.
    return m_manager.applyPreset(std::move(preset));
}

void ManagerGalleryEngine::setActivePreset(std::optional<QUuid> id)
{
    m_manager.setActivePreset(id);
}

void ManagerGalleryEngine::deletePreset(const SavedPreset& preset)
{
    m_manager.deletePreset(preset);
}

void ManagerGalleryEngine::writePresets()
{
    m_manager.writePresets();
}

QCoro::Task<bool> ManagerGalleryEngine::exportPresets(QList<SavedPreset> presets, QString destination)
{
    // Both arguments are this call's own copies and are not used again, so they can be moved on.
    return m_manager.exportPresets(std::move(presets), std::move(destination));
}

QCoro::Task<std::optional<QString>> ManagerGalleryEngine::importWallpapers(QString path)
{
    return m_manager.importWallpapers(std::move(path));
}

QCoro::Task<std::optional<int>> ManagerGalleryEngine::importLegacyLibrary(QString folder)
{
    // The optional is returned untouched, which keeps an empty result distinct from 0.
    return m_manager.importLegacyLibrary(std::move(folder));
}

void ManagerGalleryEngine::suppressLegacyImportBanner()
{
    m_manager.suppressLegacyImportBanner();
}

} // namespace lunessa
