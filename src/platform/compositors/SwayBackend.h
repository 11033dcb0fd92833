#pragma once

#include "platform/compositors/CompositorOutputs.h"
#include "platform/system/CommandRunner.h"

#include <memory>

namespace lunessa {

// sway's outputs over its IPC: `swaymsg -t get_outputs -r` to read, one
// `swaymsg output NAME mode ... pos X Y scale S` per changed output to apply.
// Changes last for the session (sway keeps nothing of them). sway takes any
// scale, so every mode comes at the common scales. sway has no main output:
// the one at the layout's origin is the main display.
class SwayBackend : public CompositorBackend {
public:
    explicit SwayBackend(std::shared_ptr<CommandRunner> runner);

    // Reads `swaymsg -t get_outputs -r` output; std::nullopt when it is not
    // sway's output list.
    static std::optional<QList<CompositorOutput>> parseOutputs(const QByteArray& json);
    // True when sway takes `text` literally as one word of a command (output
    // names, and the file paths of the desktop-picture setter).
    static bool isLiteralWord(const QString& text);

    QString name() const override { return QStringLiteral("sway"); }
    std::optional<QList<CompositorOutput>> readOutputs() override;
    DisplayError apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                       DisplayConfigureOption option, const QVariant& tag) override;

private:
    QString setOutput(const CompositorOutput& output);

    std::shared_ptr<CommandRunner> m_runner;
};

} // namespace lunessa
