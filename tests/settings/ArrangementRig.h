#pragma once

#include "platform/screens/ScreenSource.h"
#include "settings/ArrangementTest.h"
#include "support/SimulatedDisplayServices.h"
#include "support/SimulatedScreenSource.h"

#include <QCoreApplication>
#include <QEvent>

namespace lunessa::test {

// Simulated displays with the screen list that follows them, as the session's
// screen list follows the display configuration. Configuration space (y down):
//   A 1920 x 1080 at (0, 0), the main display
//   B 2560 x 1440 at (1920, 0), right of A
//   C 1440 x 900 at (-1440, 0), left of A
struct ArrangementRig {
    static constexpr DisplayID A = 11;
    static constexpr DisplayID B = 22;
    static constexpr DisplayID C = 33;

    SimulatedDisplayServices displays;
    SimulatedScreenSource screens;
    QPointF cursor; // Qt's global space (y down, main display's upper-left corner at (0, 0))

    ArrangementRig() { setDisplays({{A, {0, 0, 1920, 1080}}, {B, {1920, 0, 2560, 1440}}, {C, {-1440, 0, 1440, 900}}}); }

    static SimulatedDisplayServices::Display display(DisplayID id, QRectF bounds)
    {
        SimulatedDisplayServices::Display d;
        d.id = id;
        d.name = QStringLiteral("Display %1").arg(id);
        d.bounds = bounds;
        return d;
    }

    void setDisplays(const QList<QPair<DisplayID, QRectF>>& list)
    {
        QList<SimulatedDisplayServices::Display> all;
        for (const auto& [id, bounds] : list)
            all.append(display(id, bounds));
        displays.setDisplays(all);
        sync();
    }

    void unplug(DisplayID id)
    {
        QList<SimulatedDisplayServices::Display> all = displays.displays();
        all.removeIf([id](const SimulatedDisplayServices::Display& d) { return d.id == id; });
        displays.setDisplays(all);
        sync();
    }

    // Publishes the displays as screens: frames y up from the main display's
    // lower-left corner; nativeRect left empty, as hand-made lists may.
    void sync()
    {
        QList<ScreenInfo> list;
        const QList<SimulatedDisplayServices::Display> all = displays.displays();
        const double mainHeight = all.isEmpty() ? 0 : all.first().bounds.height();
        for (const auto& d : all) {
            ScreenInfo s;
            s.displayID = d.id;
            s.localizedName = d.name;
            s.connectorName = QStringLiteral("SIM-%1").arg(d.id);
            s.frame = QRectF(d.bounds.x(), mainHeight - d.bounds.bottom(), d.bounds.width(), d.bounds.height());
            s.pixelSize = d.bounds.size().toSize();
            list.append(s);
        }
        screens.setScreens(list);
    }

    void attach(ArrangementTest& test)
    {
        test.setPointerSource([this] { return cursor; });
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace lunessa::test
