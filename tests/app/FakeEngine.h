/*
 * Stands in for the engine in tests and records what it is asked to do. An apply suspends in
 * applyPreset() until finishApply() emits the signal it awaits, and the emitted value becomes the
 * apply's result. A successful apply does not change the active preset; the test sets that itself.
 */
#pragma once

#include "app/ShellEngine.h"

#include <QCoro/QCoroSignal>

namespace lunessa::test {

// An engine whose state the test sets; applies wait until finishApply().
class FakeEngine : public ShellEngine {
    Q_OBJECT
public:
    QList<SavedPreset> presets() const override { return m_presets; }
    std::optional<QUuid> activePresetId() const override { return m_active; }
    bool isApplying() const override { return m_applying; }

    QCoro::Task<bool> applyPreset(SavedPreset preset) override
    {
        // A second apply during a running one fails at once and is not recorded in applied.
        if (m_applying)
            co_return false;
        applied.append(preset.id);
        setApplying(true);
        // The signal is not remembered: a finishApply() called before this await is reached does
        // not end a later apply.
        const bool ok = co_await qCoro(this, &FakeEngine::applyFinished);
        setApplying(false);
        co_return ok;
    }
    void setActivePreset(std::optional<QUuid> id) override
    {
        activeCalls.append(id);
        setActive(id);
    }
    void startDisplayWatch() override { ++displayWatchStarts; }
    void openDocument(const QUrl& url) override { opened.append(url); }

    void setPresets(const QList<SavedPreset>& presets)
    {
        m_presets = presets;
        Q_EMIT presetsChanged();
    }
    void setActive(std::optional<QUuid> id)
    {
        if (m_active == id)
            return;
        m_active = id;
        Q_EMIT activePresetIdChanged();
    }
    void setApplying(bool on)
    {
        if (m_applying == on)
            return;
        m_applying = on;
        Q_EMIT isApplyingChanged();
    }
    void finishApply(bool ok) { Q_EMIT applyFinished(ok); }

    QList<QUuid> applied;
    QList<std::optional<QUuid>> activeCalls;
    QList<QUrl> opened;
    int displayWatchStarts = 0;

Q_SIGNALS:
    void applyFinished(bool ok);

private:
    QList<SavedPreset> m_presets;
    std::optional<QUuid> m_active;
    bool m_applying = false;
};

// Gives each preset a fresh id, so two of the same name stay distinct. "Dunes" gets the filename
// "Dunes.png", but no file is made.
inline SavedPreset preset(const QString& name, bool isDynamic = false, bool isAppearanceBased = false)
{
    SavedPreset p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.imageFilename = name + QStringLiteral(".png");
    p.isDynamic = isDynamic;
    p.isAppearanceBased = isAppearanceBased;
    return p;
}

} // namespace lunessa::test
