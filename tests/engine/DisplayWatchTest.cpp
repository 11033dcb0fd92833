#include "WallpaperEngineFixture.h"
#include "support/TestEdid.h"

#include "displays/DisplaySetup.h"
#include "displays/PortArrangements.h"
#include "displays/PortLayout.h"
#include "platform/formats/Uuid.h"
#include "platform/screens/PortRegistry.h"
#include "support/SimulatedDisplayServices.h"
#include "support/SimulatedPortRegistry.h"

#include <chrono>

using namespace lunessa;
using namespace lunessa::testing;
using namespace std::chrono_literals;

namespace {

// Counts the port scans: one per setup check.
class CountingPortRegistry : public SimulatedPortRegistry {
public:
    std::optional<QList<QVariantMap>> displayPortServices() const override
    {
        ++scans;
        return SimulatedPortRegistry::displayPortServices();
    }
    mutable int scans = 0;
};

SimulatedDisplayServices::Display simDisplay(DisplayID id, QRectF bounds)
{
    SimulatedDisplayServices::Display d;
    d.id = id;
    d.identity = {0x10AC, quint32(id), quint32(id * 100)};
    d.bounds = bounds;
    d.name = QStringLiteral("Display %1").arg(id);
    d.currentMode = DisplayMode{qint32(id), int(bounds.width()), int(bounds.height()), int(bounds.width()),
                                int(bounds.height()), 60, true};
    d.modes = {*d.currentMode};
    return d;
}

QVariantMap portService(DisplayID id, int port)
{
    return {{QStringLiteral("Active"), true},
            {QStringLiteral("EDID"), test::makeEdid(0x10AC, quint16(id), quint32(id * 100), "Test")},
            {QStringLiteral("ParentPortTypeDescription"), QStringLiteral("DP")},
            {QStringLiteral("ParentPortNumber"), port}};
}

class DisplayWatchTest : public WallpaperEngineTest {
protected:
    void SetUp() override
    {
        WallpaperEngineTest::SetUp();
        displayServices->setDisplays({simDisplay(11, {0, 0, 64, 48}), simDisplay(22, {64, 0, 64, 48})});
        registry->setServices(QList<QVariantMap>{portService(11, 1), portService(22, 2)});
        adjustServices = [this](WallpaperManager::Services& s) {
            s.displayServices = displayServices;
            s.ports = registry;
        };
    }

    // Changes the connected displays and sends the screen notification.
    void connect(const QList<quint32>& ids)
    {
        QList<ScreenInfo> list;
        QList<SimulatedDisplayServices::Display> sims;
        for (const ScreenInfo& s : smallScreens()) {
            if (ids.contains(s.displayID)) {
                list.append(s);
                sims.append(simDisplay(s.displayID, {s.frame.x(), 0, 64, 48}));
            }
        }
        displayServices->setDisplays(sims);
        screens->setScreens(list);
    }

    SavedPreset staticPreset(const QString& name, QColor color)
    {
        SavedPreset p;
        p.id = newUuid();
        p.name = name;
        p.imageFilename = libraryImage(name + QStringLiteral(".png"), color);
        p.scale = 4;
        return p;
    }

    // The remembered arrangement of these ports has the second display on the left.
    void rememberSecondDisplayOnTheLeft()
    {
        PortLayout remembered;
        remembered.displays = {{QStringLiteral("4268-11-1100"), QStringLiteral("Display 11"), MacPort{QStringLiteral("DP"), 1},
                                QRectF(0, 0, 64, 48)},
                               {QStringLiteral("4268-22-2200"), QStringLiteral("Display 22"), MacPort{QStringLiteral("DP"), 2},
                                QRectF(-64, 0, 64, 48)}};
        settings->modifyPortArrangements([&](PortArrangements& a) { a.record(remembered); });
    }

    // Lets due sleepers run and the apply they start finish.
    void advance(std::chrono::milliseconds step)
    {
        clock.advance(step);
        spinUntil([this] { return !engine().isApplying(); });
    }

    std::shared_ptr<SimulatedDisplayServices> displayServices = std::make_shared<SimulatedDisplayServices>();
    std::shared_ptr<CountingPortRegistry> registry = std::make_shared<CountingPortRegistry>();
};

} // namespace

TEST_F(DisplayWatchTest, ActivePresetIsStoredAndRememberedForTheSetup)
{
    const SavedPreset preset = staticPreset(QStringLiteral("A"), Qt::red);
    engine().setPresets({preset});
    const std::optional<QString> startKey = engine().lastDisplaySetupKey();
    EXPECT_EQ(startKey, QStringLiteral("4268-11-1100+4268-22-2200"));

    // An id no preset has: stored, but not remembered for the setup.
    const QUuid stranger = newUuid();
    engine().setActivePreset(stranger);
    EXPECT_EQ(engine().activePresetId(), stranger);
    EXPECT_EQ(defaults->object(QStringLiteral("activePresetId"))->toString(), uuidString(stranger));
    EXPECT_TRUE(settings->displaySetupAssignments().entries.isEmpty());

    // Remembered even while switching is off.
    settings->setSwitchesWithDisplays(false);
    engine().setActivePreset(preset.id);
    EXPECT_EQ(settings->displaySetupAssignments().presetId(*startKey), preset.id);

    engine().setActivePreset(std::nullopt);
    EXPECT_EQ(engine().activePresetId(), std::nullopt);
    EXPECT_FALSE(defaults->contains(QStringLiteral("activePresetId")));
    EXPECT_EQ(settings->displaySetupAssignments().entries.size(), 1);

    // No screens: no assignment, but the empty setup's key is taken.
    connect({});
    engine().refreshScreens();
    engine().setActivePreset(preset.id);
    EXPECT_EQ(engine().lastDisplaySetupKey(), QString());
    EXPECT_EQ(settings->displaySetupAssignments().entries.size(), 1);
}

TEST_F(DisplayWatchTest, BurstGivesOneCheckAndAReturningSetupGetsItsPreset)
{
    const SavedPreset both = staticPreset(QStringLiteral("Both"), Qt::red);
    const SavedPreset single = staticPreset(QStringLiteral("Single"), Qt::blue);
    engine().setPresets({both, single});
    engine().setActivePreset(both.id);

    engine().startDisplayWatch();
    engine().startDisplayWatch();
    EXPECT_EQ(clock.sleeperCount(), 1) << "one watch, one scheduled check";
    advance(2s);
    EXPECT_EQ(registry->scans, 1);
    EXPECT_TRUE(desktop->calls.isEmpty()) << "the setup of start-up applies nothing";

    // Three notifications 0.5 s apart: one check, 2 s after the last.
    connect({11});
    advance(500ms);
    connect({11});
    advance(500ms);
    connect({11});
    EXPECT_EQ(engine().connectedScreens().size(), 1) << "the screens are rebuilt at once";
    advance(1999ms);
    EXPECT_EQ(registry->scans, 1);
    advance(1ms);
    EXPECT_EQ(registry->scans, 2);
    EXPECT_TRUE(desktop->calls.isEmpty()) << "no preset remembered for this setup";
    engine().setActivePreset(single.id);

    // The two-display setup comes back: its preset is applied and active again.
    connect({11, 22});
    advance(2s);
    ASSERT_TRUE(spinUntil([&] { return engine().activePresetId() == both.id; }));
    ASSERT_EQ(desktop->calls.size(), 1);
    EXPECT_EQ(desktop->calls[0].size(), 2);

    // With switching off a change applies nothing, yet its key is taken.
    settings->setSwitchesWithDisplays(false);
    connect({11});
    advance(2s);
    EXPECT_EQ(engine().lastDisplaySetupKey(), QStringLiteral("4268-11-1100"));
    settings->setSwitchesWithDisplays(true);
    connect({11});
    advance(2s);
    EXPECT_EQ(desktop->calls.size(), 1);
    EXPECT_EQ(engine().activePresetId(), both.id);
}

TEST_F(DisplayWatchTest, RestoredArrangementIsRenderedOnceAndSurvivesACancelledSettle)
{
    const SavedPreset preset = staticPreset(QStringLiteral("A"), Qt::red);
    engine().setPresets({preset});
    engine().setActivePreset(preset.id);

    rememberSecondDisplayOnTheLeft();

    engine().startDisplayWatch();
    advance(2s);
    ASSERT_EQ(displayServices->transactions().size(), 1);
    EXPECT_EQ(displayServices->bounds(22).topLeft(), QPointF(-64, 0));
    EXPECT_TRUE(engine().needsRenderAfterArranging());

    // A notification during the settle ends this check before anything is rendered.
    screens->setScreens(screens->screens());
    advance(1s);
    EXPECT_TRUE(engine().needsRenderAfterArranging());
    EXPECT_TRUE(desktop->calls.isEmpty());

    // The next check finds the layout in place, switches nothing and re-applies once.
    advance(1s);
    ASSERT_TRUE(spinUntil([&] { return desktop->callCount() == 1; }));
    advance(0ms);
    EXPECT_FALSE(engine().needsRenderAfterArranging());
    EXPECT_EQ(displayServices->transactions().size(), 1);
    EXPECT_EQ(desktop->calls.size(), 1);
}

// The check's two waits count the time the computer spends suspended: a
// check due during a suspend runs at the resume, not that long after it.
TEST_F(DisplayWatchTest, TheSetupChecksWaitsRunOnWhileTheComputerIsSuspended)
{
    const SavedPreset preset = staticPreset(QStringLiteral("A"), Qt::red);
    engine().setPresets({preset});
    engine().setActivePreset(preset.id);
    rememberSecondDisplayOnTheLeft();

    engine().startDisplayWatch();
    clock.suspendFor(5s);  // the 2 s wait ends during the suspend
    EXPECT_EQ(registry->scans, 1);
    ASSERT_EQ(displayServices->transactions().size(), 1);
    EXPECT_TRUE(desktop->calls.isEmpty()) << "the displays still settle";
    clock.suspendFor(3s);  // and the 1 s settle too
    ASSERT_TRUE(spinUntil([&] { return desktop->callCount() == 1; }));
    EXPECT_FALSE(engine().needsRenderAfterArranging());
}
