#pragma once

#include "platform/compositors/CompositorOutputs.h"
#include "platform/system/CommandRunner.h"

#include <memory>

namespace lunessa {

// KDE Plasma's outputs over KScreen's `kscreen-doctor`: `kscreen-doctor -j`
// to read, and one `kscreen-doctor output.NAME.position.X,Y
// output.NAME.mode.ID output.NAME.scale.S ...` for the whole plan. KScreen
// keeps every configuration it applies, for the session and the sessions
// after. kscreen-doctor does not always fail when KScreen refuses, so the
// result is read back: a layout that did not take is put back and reported
// as a failure. Per-output scales exist only on Wayland; on X11 every mode
// comes at the current scale.
class KScreenBackend : public CompositorBackend {
public:
    KScreenBackend(std::shared_ptr<CommandRunner> runner, bool wayland);

    // Reads `kscreen-doctor -j` output; std::nullopt when it is not KScreen's.
    static std::optional<QList<CompositorOutput>> parseOutputs(const QByteArray& json, bool wayland);

    QString name() const override { return QStringLiteral("kde"); }
    // KWin's logical size: pixels over the scale, each rounded to the nearest point.
    QSize pointSize(QSize pixels, double scale) const override;
    std::optional<QList<CompositorOutput>> readOutputs() override;
    DisplayError apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                       DisplayConfigureOption option, const QVariant& tag) override;

private:
    QString run(const QList<CompositorOutput>& outputs, const QList<CompositorOutput>& from);

    std::shared_ptr<CommandRunner> m_runner;
    bool m_wayland;
};

} // namespace lunessa
