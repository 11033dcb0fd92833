#pragma once

#include "model/SavedPreset.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace lunessa {

// What the gallery uses of the wallpaper engine: its observed state and the
// operations the screen calls. The application's engine is reached through an
// adapter; tests and screenshots use a small fake. Lives on the GUI thread;
// each signal is sent only when its value changed.
class GalleryEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QList<SavedPreset> presets() const = 0;
    // Replaces the list in one change (append a copy, rename in place).
    virtual void setPresets(const QList<SavedPreset>& presets) = 0;
    virtual std::optional<QUuid> activePresetId() const = 0;
    virtual bool isApplying() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual void setLastError(const std::optional<QString>& error) = 0;
    virtual std::optional<QString> importNotice() const = 0;
    virtual void setImportNotice(const std::optional<QString>& notice) = 0;
    virtual bool needsLegacyImport() const = 0;
    virtual bool hasDismissedLegacyImport() const = 0;
    virtual void setHasDismissedLegacyImport(bool dismissed) = 0;
    // The folder where the earlier library is expected.
    virtual QString legacyLibraryPath() const = 0;

    // The library folder, created when missing.
    virtual QString libraryDirectory() = 0;
    virtual QCoro::Task<bool> applyPreset(SavedPreset preset) = 0;
    virtual void setActivePreset(std::optional<QUuid> id) = 0;
    virtual void deletePreset(const SavedPreset& preset) = 0;
    virtual void writePresets() = 0;
    virtual QCoro::Task<bool> exportPresets(QList<SavedPreset> presets, QString destination) = 0;
    virtual QCoro::Task<std::optional<QString>> importWallpapers(QString path) = 0;
    virtual QCoro::Task<std::optional<int>> importLegacyLibrary(QString folder) = 0;
    virtual void suppressLegacyImportBanner() = 0;

Q_SIGNALS:
    void presetsChanged();
    void activePresetIdChanged();
    void isApplyingChanged();
    void lastErrorChanged();
    void importNoticeChanged();
    void needsLegacyImportChanged();
    void hasDismissedLegacyImportChanged();
};

} // namespace lunessa
