#pragma once

#include "platform/compositors/CompositorOutputs.h"

#include <QDBusConnection>
#include <QVariantMap>

namespace lunessa {

// GNOME's display configuration: org.gnome.Mutter.DisplayConfig on the session
// bus (Wayland and X11 sessions alike).
//
// Every monitor that is part of a logical monitor is an output; a logical
// monitor with several monitors shows one picture on all of them (the later
// ones mirror the first). Each monitor mode comes once per scale Mutter
// supports for it; where Mutter needs one scale for all monitors (X11), only
// at the scale in use. In the logical layout mode a logical monitor takes its
// mode's size over its scale in the layout; in the physical layout mode
// (GNOME's default) it takes the mode's pixel size, whatever its scale.
//
// Changes go out in one ApplyMonitorsConfig call that carries the serial read
// when the transaction began, so Mutter refuses a plan made on a layout that
// has changed since. Method 1 lasts for the session, method 2 is also kept in
// monitors.xml (GNOME Shell then asks the user to keep it).
class MutterBackend : public CompositorBackend {
public:
    explicit MutterBackend(QDBusConnection bus = QDBusConnection::sessionBus());

    static const QString kService;

    // True when Mutter's display configuration answers on `bus`.
    static bool isAvailable(const QDBusConnection& bus);

    QString name() const override { return QStringLiteral("gnome"); }
    std::optional<QList<CompositorOutput>> readOutputs() override;
    QSize pointSize(QSize pixels, double scale) const override;
    QSize layoutSize(const CompositorOutput& output, const CompositorMode& mode) const override;
    bool keepsPermanentChanges() const override { return true; }
    void watchChanges(QObject* receiver, const char* slot) override;
    DisplayError canConfigure() override;
    QVariant stateTag() const override { return m_serial; }
    DisplayError apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                       DisplayConfigureOption option, const QVariant& tag) override;

    // As last read: 1 logical, 2 physical.
    uint layoutMode() const { return m_layoutMode; }

private:
    QString call(const QString& method, const QVariantList& arguments, QList<QVariant>* reply = nullptr) const;
    QString applyConfig(uint serial, uint method, const QList<CompositorOutput>& outputs) const;

    QDBusConnection m_bus;
    uint m_serial = 0;
    uint m_layoutMode = 2;
    bool m_globalScaleRequired = false;
};

} // namespace lunessa
