#include "model/AppSettings.h"

#include "displays/PortLayout.h"

#include "support/LinearTime.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

using namespace lunessa;

namespace {

const QUuid kPreset = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

DisplaySetupAssignments twoAssignments()
{
    DisplaySetupAssignments a;
    a.entries = {{QStringLiteral("16-9-0"), QStringLiteral("Built-in"), kPreset},
                 {QStringLiteral("10-4-0+9-4-0"), QStringLiteral("A, B"), kPreset}};
    return a;
}

PortArrangements oneArrangement()
{
    PortArrangements p;
    p.entries = {{QStringLiteral("1-1-1+2-2-2@DP@1"),
                  {{QStringLiteral("1-1-1"), QPointF(0, 0)}, {QStringLiteral("2-2-2"), QPointF(-1920, 0)}},
                  {{QStringLiteral("Side"), MacPort{"DP", 1}, PortArrangements::Side::Left}}}};
    return p;
}

DefaultsValue data(const char* json)
{
    return DefaultsValue(QByteArray(json));
}

TEST(RememberedDisplayRecords, FreshAndUnreadableValuesReadAsEmptyAndStayStored)
{
    EXPECT_TRUE(AppSettings(UserDefaults::inMemory()).displaySetupAssignments().entries.isEmpty());
    EXPECT_TRUE(AppSettings(UserDefaults::inMemory()).portArrangements().entries.isEmpty());

    const DefaultsValue notJson = data("{not json");
    const DefaultsValue badSide =
        data(R"({"entries":[{"key":"k","origins":{},"placements":[{"name":"n","port":{"type":"DP","number":1},"side":"up"}]}]})");
    auto defaults = UserDefaults::inMemory({{"displaySetupAssignments", notJson}, {"portArrangements", badSide}});
    AppSettings s(defaults);
    EXPECT_TRUE(s.displaySetupAssignments().entries.isEmpty());
    EXPECT_TRUE(s.portArrangements().entries.isEmpty());
    EXPECT_EQ(defaults->object("displaySetupAssignments"), notJson);
    EXPECT_EQ(defaults->object("portArrangements"), badSide);

    // The JSON text stored as a string instead of data is not the record either.
    const QString text = QString::fromUtf8(twoAssignments().toJsonData());
    EXPECT_TRUE(AppSettings(UserDefaults::inMemory({{"displaySetupAssignments", text}}))
                    .displaySetupAssignments()
                    .entries.isEmpty());
    EXPECT_EQ(AppSettings(UserDefaults::inMemory({{"displaySetupAssignments",
                                                   DefaultsValue(twoAssignments().toJsonData())}}))
                  .displaySetupAssignments(),
              twoAssignments());
}

TEST(RememberedDisplayRecords, AssignmentWritesAlwaysAndNotifiesOnChange)
{
    auto defaults = UserDefaults::inMemory();
    AppSettings s(defaults);
    QSignalSpy setupSpy(&s, &AppSettings::displaySetupAssignmentsChanged);
    QSignalSpy portSpy(&s, &AppSettings::portArrangementsChanged);

    s.setDisplaySetupAssignments(twoAssignments());
    s.setPortArrangements(oneArrangement());
    EXPECT_EQ(setupSpy.count(), 1);
    EXPECT_EQ(portSpy.count(), 1);
    EXPECT_EQ(defaults->object("portArrangements"), DefaultsValue(*oneArrangement().toJsonData()));

    defaults->set("displaySetupAssignments", "tampered");
    s.setDisplaySetupAssignments(twoAssignments());
    EXPECT_EQ(setupSpy.count(), 1);
    EXPECT_EQ(defaults->object("displaySetupAssignments"), DefaultsValue(twoAssignments().toJsonData()));

    // An in-place change notifies and writes the whole record, other entries included.
    s.modifyDisplaySetupAssignments([](DisplaySetupAssignments& a) { a.removeEntries(QStringLiteral("16-9-0")); });
    s.saveDisplaySetupAssignments();
    EXPECT_EQ(setupSpy.count(), 2);
    const auto stored = DisplaySetupAssignments::fromJsonData(*defaults->object("displaySetupAssignments")->toData());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->entries.size(), 1);
    EXPECT_EQ(stored->entries[0].key, QStringLiteral("10-4-0+9-4-0"));
    s.modifyPortArrangements([](PortArrangements&) {});
    EXPECT_EQ(portSpy.count(), 2);
}

TEST(RememberedDisplayRecords, ArrangementThatCannotBeEncodedLeavesTheStoredDataAlone)
{
    auto defaults = UserDefaults::inMemory();
    AppSettings s(defaults);
    s.setPortArrangements(oneArrangement());
    const auto before = defaults->object("portArrangements");

    s.modifyPortArrangements([](PortArrangements& p) {
        p.entries[0].origins.insert(QStringLiteral("3-3-3"), QPointF(std::numeric_limits<double>::quiet_NaN(), 0));
    });
    s.savePortArrangements();
    EXPECT_EQ(defaults->object("portArrangements"), before);
}

// The reader bounds what a record may build in memory by the size of its
// text; the densest records we write must still read back whole, or a start
// would forget them.
TEST(RememberedDisplayRecords, TheDensestRecordsWeWriteAreRead)
{
    const QString letter = QStringLiteral("k");
    PortArrangements bare;
    PortArrangements placed;
    PortArrangements manyDisplays;
    DisplaySetupAssignments setups;
    for (int e = 0; e < 3000; ++e) {
        bare.entries.append({letter, {}, {}});
        placed.entries.append({letter, {}, {{QStringLiteral("n"), MacPort{"D", 1}, PortArrangements::Side::Left}}, 1});
        setups.entries.append({letter, QString(), kPreset, 1});
    }
    for (int e = 0; e < 300; ++e) {
        PortArrangements::Entry entry{letter, {}, {}};
        for (int d = 0; d < 64; ++d)
            entry.origins.insert(QStringLiteral("%1-0-0").arg(d), QPointF(0, 0));
        manyDisplays.entries.append(entry);
    }
    for (const PortArrangements* written : {&bare, &placed, &manyDisplays}) {
        const std::optional<QByteArray> text = written->toJsonData();
        ASSERT_TRUE(text);
        EXPECT_EQ(PortArrangements::fromJsonData(*text), *written) << text->left(80).toStdString();
    }
    EXPECT_EQ(DisplaySetupAssignments::fromJsonData(setups.toJsonData()), setups);
}

// A record whose entry has 60,000 members more is refused (no entries) in no
// more time than one whose entry has an array of the same size is read. (Each
// member was placed by a search through the members before it: 3.2 s before
// the window.)
TEST(RememberedDisplayRecords, WideEntriesAreRefusedInLinearTime)
{
    using lunessa::test::leastCpuMs;
    const struct {
        const char* key;
        QByteArray entryStart;
    } records[] = {
        {"displaySetupAssignments",
            R"({"key":"16-9-0","summary":"Built-in","presetId":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"},
        {"portArrangements", R"({"key":"1-1-1@DP@1","origins":{"1-1-1":[0,0]},"placements":[],)"},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.key);
        const QByteArray wide = R"({"entries":[)" + r.entryStart + lunessa::test::wideMembers(60000) + "}]}";
        const QByteArray control
            = R"({"entries":[)" + r.entryStart + R"("x":[)" + lunessa::test::sameSizeItems(60000) + "]}]}";
        qsizetype wideEntries = -1;
        qsizetype controlEntries = -1;
        const auto entries = [&](const QByteArray& data) {
            AppSettings s(UserDefaults::inMemory({{r.key, DefaultsValue(data)}}));
            return r.key == std::string_view("portArrangements") ? s.portArrangements().entries.size()
                                                                 : s.displaySetupAssignments().entries.size();
        };
        const double wideMs = leastCpuMs([&] { wideEntries = entries(wide); });
        const double controlMs = leastCpuMs([&] { controlEntries = entries(control); });
        EXPECT_EQ(wideEntries, 0);
        EXPECT_EQ(controlEntries, 1);
        EXPECT_LT(wideMs, 2 * controlMs + 20) << "members " << wideMs << " ms, array " << controlMs << " ms";
    }
}

TEST(RememberedDisplayRecords, RecordsSurviveARestartThroughTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    {
        AppSettings s(std::make_shared<UserDefaults>(path));
        s.setDisplaySetupAssignments(twoAssignments());
        s.setPortArrangements(oneArrangement());
    }
    AppSettings s(std::make_shared<UserDefaults>(path));
    EXPECT_EQ(s.displaySetupAssignments(), twoAssignments());
    EXPECT_EQ(s.portArrangements(), oneArrangement());
}

// Setup i: a built-in display and an external one of serial i.
DisplaySetup setupNumber(int i)
{
    DisplaySetup setup;
    setup.displays = {{1552, 41008, 0, QStringLiteral("Built-in Retina Display")},
                      {7789, 30002, quint32(i), QStringLiteral("Studio Display")}};
    return setup;
}

// Layout i: the built-in display and an external one of serial i on a port.
PortLayout layoutNumber(int i)
{
    const QString token = QStringLiteral("7789-30002-%1").arg(i);
    return PortLayout{{{QStringLiteral("1552-41008-0"), QStringLiteral("Built-in"), std::nullopt, {0, 0, 1512, 982}},
                       {token, QStringLiteral("Studio"), MacPort{"DP", 1}, {1512, 0, 2560, 1440}}}};
}

// Only the most recently used setups and arrangements are remembered, so the
// settings file stays far inside what a start reads, whatever displays come
// and go: thousands of new setups (a file of the version before, whose
// entries carry no use, and then this one's) leave the last used ones, an old
// one used again among them, and the next start keeps every other setting.
// (They used to grow without bound until a start refused the whole file.)
TEST(RememberedDisplayRecords, OnlyTheMostRecentlyUsedAreRememberedAcrossRestarts)
{
    const int older = 2000;  // from the version before
    const int added = 6000;
    const qsizetype kept = DisplaySetupAssignments::maxEntries;
    ASSERT_EQ(PortArrangements::maxEntries, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    {
        DisplaySetupAssignments before;
        for (int i = 0; i < older; ++i)
            before.entries.append({setupNumber(i).key(), setupNumber(i).summary(), kPreset});
        auto defaults = std::make_shared<UserDefaults>(path);
        defaults->set(QStringLiteral("displaySetupAssignments"), DefaultsValue(before.toJsonData()));
        AppSettings s(defaults);
        s.setHasCompletedWizard(true);
        s.setBezelGap(12);
        ASSERT_EQ(s.displaySetupAssignments().entries.size(), older);
        s.modifyDisplaySetupAssignments([&](DisplaySetupAssignments& a) {
            for (int i = older; i < older + added; ++i) {
                a.assign(kPreset, setupNumber(i));
                if (i % 100 == 0)
                    a.assign(kPreset, setupNumber(5)); // an old setup in use again
            }
        });
        s.modifyPortArrangements([&](PortArrangements& p) {
            for (int i = 0; i < added; ++i) {
                p.record(layoutNumber(i));
                if (i % 100 == 0)
                    p.markUsed(*layoutNumber(0).key());
            }
        });
    }
    EXPECT_LT(QFileInfo(path).size(), 512 * 1024);

    AppSettings s(std::make_shared<UserDefaults>(path));
    EXPECT_TRUE(s.hasCompletedWizard());
    EXPECT_EQ(s.bezelGap(), 12);
    const DisplaySetupAssignments setups = s.displaySetupAssignments();
    ASSERT_EQ(setups.entries.size(), kept);
    EXPECT_EQ(setups.entries.first().key, setupNumber(5).key()); // first recorded, still in use
    EXPECT_EQ(setups.entries.last().key, setupNumber(older + added - 1).key());
    EXPECT_EQ(setups.entries[1].key, setupNumber(older + added - kept + 1).key());
    EXPECT_FALSE(setups.presetId(setupNumber(older).key()));
    const PortArrangements arrangements = s.portArrangements();
    ASSERT_EQ(arrangements.entries.size(), kept);
    EXPECT_EQ(arrangements.entries.first().key, layoutNumber(0).key());
    EXPECT_EQ(arrangements.entries.last().key, layoutNumber(added - 1).key());
    EXPECT_FALSE(arrangements.entry(*layoutNumber(1).key()));

    // The order of use survived the restart: a new setup now makes the least
    // recently used go, not the old one used again.
    s.modifyDisplaySetupAssignments([](DisplaySetupAssignments& a) { a.assign(kPreset, setupNumber(-1)); });
    EXPECT_EQ(s.displaySetupAssignments().entries.first().key, setupNumber(5).key());
    EXPECT_FALSE(s.displaySetupAssignments().presetId(setupNumber(older + added - kept + 1).key()));
}

} // namespace
