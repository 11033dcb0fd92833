#pragma once

#include "platform/screens/DisplayServices.h"

namespace lunessa {

class ScreenSource;

// Display services for sessions whose display configuration we cannot change
// (Wayland, the offscreen platform): the display list, bounds, names and
// identities come from the screen list; there are no modes, and every
// transaction is refused with kDisplayErrorNotSupported.
class ScreenListDisplayServices : public DisplayServices {
public:
    explicit ScreenListDisplayServices(const ScreenSource& screens) : m_screens(screens) {}

    std::optional<QList<DisplayID>> activeDisplayList() const override;
    DisplayID mirrorsDisplay(DisplayID display) const override { return 0; }
    DisplayIdentity identity(DisplayID display) const override;
    bool isBuiltin(DisplayID display) const override;
    QRectF bounds(DisplayID display) const override;
    QSizeF physicalSizeMM(DisplayID display) const override;
    QString localizedName(DisplayID display) const override;
    std::optional<DisplayMode> currentMode(DisplayID display) const override { return std::nullopt; }
    QList<DisplayMode> allModes(DisplayID display) const override { return {}; }
    std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error = nullptr) override;

private:
    const ScreenSource& m_screens;
};

} // namespace lunessa
