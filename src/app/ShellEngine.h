#pragma once

#include "model/SavedPreset.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

namespace lunessa {

// What the application shell (start-up, main window root, menu-bar menu) uses
// of the wallpaper engine. The running application hands the shell the real
// engine through an adapter; tests hand it a fake. Lives on the GUI thread.
class ShellEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShellEngine() override = default;

    virtual QList<SavedPreset> presets() const = 0;
    virtual std::optional<QUuid> activePresetId() const = 0;
    virtual bool isApplying() const = 0;

    // Applies a saved preset to every display; false when it failed or was refused.
    virtual QCoro::Task<bool> applyPreset(SavedPreset preset) = 0;
    // Marks a preset as the one on the desktop (none: no preset).
    virtual void setActivePreset(std::optional<QUuid> presetId) = 0;
    // Starts watching display changes; later calls do nothing.
    virtual void startDisplayWatch() = 0;
    // Imports a wallpaper archive the application was asked to open; other files are ignored.
    virtual void openDocument(const QUrl& url) = 0;

Q_SIGNALS:
    void presetsChanged();
    void activePresetIdChanged();
    void isApplyingChanged();
};

} // namespace lunessa
