/*
 * Adapts a WallpaperManager to the GalleryEngine interface, so that gallery code can work against
 * the interface alone. The adapter declares no data besides a reference to the manager, so no
 * preset, error or notice is cached here that could fall out of step with it.
 */
#pragma once

#include "gallery/GalleryEngine.h"

namespace lunessa {

class WallpaperManager;

// The gallery's view of the application's engine: forwards every state and
// operation to the WallpaperManager and passes its change signals on.
class ManagerGalleryEngine : public GalleryEngine {
    Q_OBJECT

public:
    explicit ManagerGalleryEngine(WallpaperManager& manager, QObject* parent = nullptr);

    WallpaperManager& manager() const { return m_manager; }

    QList<SavedPreset> presets() const override;
    void setPresets(const QList<SavedPreset>& presets) override;
    std::optional<QUuid> activePresetId() const override;
    bool isApplying() const override;
    std::optional<QString> lastError() const override;
    void setLastError(const std::optional<QString>& error) override;
    std::optional<QString> importNotice() const override;
    void setImportNotice(const std::optional<QString>& notice) override;
    bool needsLegacyImport() const override;
    bool hasDismissedLegacyImport() const override;
    void setHasDismissedLegacyImport(bool dismissed) override;
    QString legacyLibraryPath() const override;
    QString libraryDirectory() override;
    // The preset comes by value because this is a coroutine: its frame then holds its own copy,
    // which stays valid across suspension even if the caller's object is gone.
    QCoro::Task<bool> applyPreset(SavedPreset preset) override;
    void setActivePreset(std::optional<QUuid> id) override;
    void deletePreset(const SavedPreset& preset) override;
    void writePresets() override;
    QCoro::Task<bool> exportPresets(QList<SavedPreset> presets, QString destination) override;
    QCoro::Task<std::optional<QString>> importWallpapers(QString path) override;
    QCoro::Task<std::optional<int>> importLegacyLibrary(QString folder) override;
    void suppressLegacyImportBanner() override;

private:
    // Not owned: the manager must outlive this object, since a reference can be neither cleared
    // nor reseated.
    WallpaperManager& m_manager;
};

} // namespace lunessa
