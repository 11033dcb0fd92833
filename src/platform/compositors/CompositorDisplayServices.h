#pragma once

#include "platform/compositors/CompositorOutputs.h"
#include "platform/screens/DisplayServices.h"

#include <QList>
#include <QString>

#include <memory>

namespace lunessa {

// Display services of a compositor that configures its outputs itself (GNOME,
// KDE Plasma, sway), over its CompositorBackend. A display is an output; the
// configuration space is the compositor's layout space moved so that the main
// output is at (0, 0). Modes are the compositor's pixel modes at each scale it
// offers with them, so a mode's point size is its pixel size over the scale.
// Transactions are planned against the outputs read when they begin, with
// the displays kept together by the shared rule (DisplayRearrangement.h); the
// backend applies the whole plan at once, and puts the old layout back when it
// cannot.
class CompositorDisplayServices : public DisplayServices {
public:
    // `edidOf` finds a connector's EDID (by default in /sys/class/drm); give
    // the one the screen list uses, so both make the same display IDs.
    explicit CompositorDisplayServices(std::unique_ptr<CompositorBackend> backend, EdidLookup edidOf = drmEdidLookup());
    ~CompositorDisplayServices() override;

    CompositorBackend& backend() const { return *m_backend; }

    // The modes as display modes: the point size is the pixel size over the
    // scale, rounded as the compositor rounds it, and the mode ID a stable
    // number made of the compositor's mode name and the scale.
    DisplayMode displayMode(const CompositorMode& mode) const;

    // DisplayServices. activeDisplayList() and beginConfiguration() read the
    // outputs afresh, and so does a completed transaction (keeping its plan
    // when they cannot be read); the other queries answer from that reading.
    std::optional<QList<DisplayID>> activeDisplayList() const override;
    DisplayID mirrorsDisplay(DisplayID display) const override;
    DisplayIdentity identity(DisplayID display) const override;
    bool isBuiltin(DisplayID display) const override;
    QRectF bounds(DisplayID display) const override;
    QSizeF physicalSizeMM(DisplayID display) const override;
    QString localizedName(DisplayID display) const override;
    std::optional<DisplayMode> currentMode(DisplayID display) const override;
    QList<DisplayMode> allModes(DisplayID display) const override;
    std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error = nullptr) override;

private:
    class Configuration;

    bool refresh() const;
    void adopt(const QList<CompositorOutput>& outputs) const;
    void ensureRead() const;
    qsizetype indexOf(DisplayID display) const;

    std::unique_ptr<CompositorBackend> m_backend;
    EdidLookup m_edidOf;
    mutable bool m_read = false;
    mutable QList<CompositorOutput> m_outputs;
    mutable QList<DisplayID> m_ids;
    mutable QList<QByteArray> m_edids;
};

} // namespace lunessa
