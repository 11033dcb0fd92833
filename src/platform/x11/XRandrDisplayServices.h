#pragma once

#include "platform/screens/DisplayServices.h"
#include "platform/x11/RandrDisplay.h"
#include "platform/x11/RandrSnapshot.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lunessa {

class X11Connection;

// Display services of an X11 session, over our own connection and RandR.
// A display is a RandR monitor (see RandrDisplay); the configuration space is
// the root window's pixels shifted so that the main display is at (0, 0).
// Transactions are planned against a snapshot taken when they begin and sent
// under a server grab; any failure puts the snapshot back. X11 keeps nothing
// across sessions, so a permanent change lasts for the session as well.
class XRandrDisplayServices : public DisplayServices {
public:
    // Connects to `displayName` (":1"), or $DISPLAY when empty. With
    // `configurable` false (a Wayland session, whose Xwayland accepts no
    // changes) every transaction is refused with kDisplayErrorNotSupported.
    explicit XRandrDisplayServices(const QString& displayName = QString(), bool configurable = true);
    ~XRandrDisplayServices() override;

    bool isConnected() const;

    // The displays as last read (reads them when nothing was read yet).
    QList<RandrDisplay> displays() const;

    // DisplayServices. activeDisplayList() and beginConfiguration() read the
    // configuration afresh; the other queries answer from that reading.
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
    const RandrDisplay* find(DisplayID display) const;

    std::unique_ptr<X11Connection> m_connection;
    bool m_configurable;
    mutable std::optional<RandrSnapshot> m_snapshot;
    mutable QList<RandrDisplay> m_displays;
};

} // namespace lunessa
