/*
 * Stands in for the gallery engine with plain public fields: a test sets state and canned results,
 * and the overrides hand them back and record what was asked. Writing a field directly is silent,
 * which suits starting state, while a setter also emits the change signal the gallery listens for.
 * The coroutine operations await nothing, so their results are ready when the call returns. The
 * two free functions at the end build presets and variants with fresh ids.
 */
#pragma once

#include "gallery/GalleryEngine.h"

#include <QDir>

namespace lunessa::test {

// An engine for the gallery's tests: state set directly, operations recorded.
class FakeGalleryEngine : public GalleryEngine {
    Q_OBJECT

public:
    QList<SavedPreset> m_presets;
    std::optional<QUuid> m_active;
    bool m_isApplying = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_importNotice;
    bool m_needsLegacyImport = false;
    bool m_hasDismissedLegacyImport = false;
    QString m_library = QStringLiteral("/library");

    // What applyPreset resolves to. Applying changes neither the active id nor the applying flag;
    // a test moves those itself through the setters.
    bool applyResult = true;
    QList<QUuid> applied;
    QList<QUuid> deleted;
    int writes = 0;
    int legacySuppressions = 0;
    std::optional<int> legacyCount;
    std::optional<QString> importResult;
    bool exportResult = true;
    // One entry per export call, holding the whole list that was passed; the destination is
    // dropped.
    QList<QList<SavedPreset>> exported;

    // How often the list was asked for: the gallery's work per change.
    mutable int presetReads = 0;

    QList<SavedPreset> presets() const override
    {
        // Only reads through this method count, so a test can look at m_presets without disturbing
        // the number.
        ++presetReads;
        return m_presets;
    }
    void setPresets(const QList<SavedPreset>& presets) override
    {
        if (presets == m_presets)
            return;
        m_presets = presets;
        Q_EMIT presetsChanged();
    }
    std::optional<QUuid> activePresetId() const override { return m_active; }
    bool isApplying() const override { return m_isApplying; }
    void setApplying(bool applying)
    {
        // Emits on each call, even when the value stays the same, unlike the setters that compare
        // first.
        m_isApplying = applying;
        Q_EMIT isApplyingChanged();
    }
    std::optional<QString> lastError() const override { return m_lastError; }
    void setLastError(const std::optional<QString>& error) override
    {
        if (error == m_lastError)
            return;
        m_lastError = error;
        Q_EMIT lastErrorChanged();
    }
    std::optional<QString> importNotice() const override { return m_importNotice; }
    void setImportNotice(const std::optional<QString>& notice) override
    {
        if (notice == m_importNotice)
            return;
        m_importNotice = notice;
        Q_EMIT importNoticeChanged();
    }
    bool needsLegacyImport() const override { return m_needsLegacyImport; }
    void setNeedsLegacyImport(bool needs)
    {
        if (needs == m_needsLegacyImport)
            return;
        m_needsLegacyImport = needs;
        Q_EMIT needsLegacyImportChanged();
    }
    bool hasDismissedLegacyImport() const override { return m_hasDismissedLegacyImport; }
    void setHasDismissedLegacyImport(bool dismissed) override
    {
        if (dismissed == m_hasDismissedLegacyImport)
            return;
        m_hasDismissedLegacyImport = dismissed;
        Q_EMIT hasDismissedLegacyImportChanged();
    }
    QString legacyLibraryPath() const override { return QDir::homePath(); }
    QString libraryDirectory() override { return m_library; }

    QCoro::Task<bool> applyPreset(SavedPreset preset) override
    {
        // Recorded before the result is returned, so an apply set to fail is listed too.
        applied.append(preset.id);
        co_return applyResult;
    }
    void setActivePreset(std::optional<QUuid> id) override
    {
        if (id == m_active)
            return;
        m_active = id;
        Q_EMIT activePresetIdChanged();
    }
    void deletePreset(const SavedPreset& preset) override
    {
        deleted.append(preset.id);
        // The removal works on a copy because setPresets compares with m_presets: editing the
        // member in place would make both equal and no signal would go out. An unknown id is still
        // recorded in deleted, but leaves the list equal and so emits nothing.
        QList<SavedPreset> kept = m_presets;
        kept.removeIf([&](const SavedPreset& p) { return p.id == preset.id; });
        setPresets(kept);
    }
    void writePresets() override { ++writes; }
    QCoro::Task<bool> exportPresets(QList<SavedPreset> presets, QString) override
    {
        exported.append(presets);
        co_return exportResult;
    }
    QCoro::Task<std::optional<QString>> importWallpapers(QString) override { co_return importResult; }
    QCoro::Task<std::optional<int>> importLegacyLibrary(QString) override { co_return legacyCount; }
    void suppressLegacyImportBanner() override
    {
        // Counts repeated calls too, while the signal goes out only if the flag was still set.
        ++legacySuppressions;
        setNeedsLegacyImport(false);
    }
};

// Each call draws a new random id, so two presets made with the same arguments are still different
// presets.
inline SavedPreset makePreset(const QString& name, const QString& image = QStringLiteral("a.jpg"),
                              bool dynamic = false, bool appearance = false)
{
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = name;
    preset.imageFilename = image;
    preset.isDynamic = dynamic;
    preset.isAppearanceBased = appearance;
    return preset;
}

inline TimeVariant makeVariant(const QString& image, int hour, int minute = 0, bool flipped = false)
{
    TimeVariant variant;
    variant.id = QUuid::createUuid();
    variant.imageFilename = image;
    variant.hour = hour;
    variant.minute = minute;
    variant.isFlipped = flipped;
    return variant;
}

} // namespace lunessa::test
