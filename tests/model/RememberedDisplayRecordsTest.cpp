#include "model/AppSettings.h"

#include "support/LinearTime.h"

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

} // namespace
