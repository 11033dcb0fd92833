#pragma once

#include "app/ShellEngine.h"

#include <memory>

namespace lunessa {

class WallpaperManager;

// The shell's view of the real wallpaper engine, which it owns.
class ManagerEngine : public ShellEngine {
    Q_OBJECT
public:
    explicit ManagerEngine(std::unique_ptr<WallpaperManager> manager, QObject* parent = nullptr);
    ~ManagerEngine() override;

    // The engine of the running session (the default library folder).
    static std::unique_ptr<ManagerEngine> makeStandard();

    WallpaperManager& manager() { return *m_manager; }

    QList<SavedPreset> presets() const override;
    std::optional<QUuid> activePresetId() const override;
    bool isApplying() const override;
    QCoro::Task<bool> applyPreset(SavedPreset preset) override;
    void setActivePreset(std::optional<QUuid> presetId) override;
    void startDisplayWatch() override;
    void openDocument(const QUrl& url) override;

private:
    std::unique_ptr<WallpaperManager> m_manager;
};

} // namespace lunessa
