/*
 * Checks how a set of connected displays is turned into a text key and how presets are remembered
 * under that key. DisplaySetup looks up each display's identity in the simulated services, so the
 * fixture has to register the displays before a setup is built. DisplaySetupAssignments then
 * searches, updates and prunes a list of entries by key or preset id. That list may hold the same
 * key twice, and the tests fix which entry counts. A separate test covers the JSON form, which is
 * written in one exact shape and read back strictly.
 */
#include "displays/DisplaySetupAssignments.h"
#include "support/SimulatedDisplayServices.h"

#include <gmock/gmock.h>

using namespace lunessa;

namespace {

class DisplaySetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        add(5, {9, 4, 0});
        add(7, {10, 4, 0});
        // Displays 8 and 9 share one identity, so just their ids and names tell them apart.
        add(8, {16, 9, 0});
        add(9, {16, 9, 0});
    }
    void add(DisplayID id, DisplayIdentity identity)
    {
        SimulatedDisplayServices::Display d;
        d.id = id;
        d.identity = identity;
        services.addDisplay(d);
    }
    DisplaySetup setup(const QMap<DisplayID, QString>& names) { return DisplaySetup(names, services); }

    SimulatedDisplayServices services;
};

TEST_F(DisplaySetupTest, KeyAndSummarySortIdentitiesAsText)
{
    const DisplaySetup pair = setup({{7, QStringLiteral("Ten")}, {5, QStringLiteral("Nine")}});
    // As text "10-4-0" sorts before "9-4-0", and the summary follows the key's order, not the
    // order of the ids.
    EXPECT_EQ(pair.key(), QStringLiteral("10-4-0+9-4-0"));
    EXPECT_EQ(pair.summary(), QStringLiteral("Ten, Nine"));
    EXPECT_EQ(pair.displays.first().name, QStringLiteral("Nine")); // kept in display-ID order

    const DisplaySetup twins = setup({{9, QStringLiteral("Second")}, {8, QStringLiteral("First")}});
    EXPECT_EQ(twins.key(), QStringLiteral("16-9-0+16-9-0"));
    // Equal identities keep display-ID order, so 8 comes before 9.
    EXPECT_EQ(twins.summary(), QStringLiteral("First, Second"));

    const DisplaySetup one = setup({{5, QString()}});
    EXPECT_EQ(one.key(), QStringLiteral("9-4-0"));
    // An empty name is replaced by "Display" in the summary, while a setup without displays has an
    // empty one.
    EXPECT_EQ(one.summary(), QStringLiteral("Display"));
    EXPECT_EQ(DisplaySetup().key(), QString());
    EXPECT_EQ(DisplaySetup().summary(), QString());
}

TEST_F(DisplaySetupTest, SameDisplaysUnderOtherIdsGiveTheSameKey)
{
    // Changing the simulated identities plays a reconnect under new ids. In ID order the left
    // setup is A, B and the right one B, A, so equal results depend on the sort by identity.
    services.display(8)->identity = {10, 4, 0};
    services.display(9)->identity = {9, 4, 0};
    EXPECT_EQ(setup({{8, "A"}, {9, "B"}}).key(), setup({{7, "A"}, {5, "B"}}).key());
    EXPECT_EQ(setup({{8, "A"}, {9, "B"}}).summary(), setup({{7, "A"}, {5, "B"}}).summary());
}

TEST_F(DisplaySetupTest, AssignmentsWithDuplicateKeys)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const DisplaySetup nine = setup({{5, QStringLiteral("Nine")}});
    DisplaySetupAssignments assignments;
    assignments.entries = {{QStringLiteral("other"), QStringLiteral("Other"), c},
                           {QStringLiteral("9-4-0"), QStringLiteral("old"), a},
                           {QStringLiteral("9-4-0"), QStringLiteral("older"), b}};
    // The first entry with the whole key wins; a prefix such as "9-4" finds nothing.
    EXPECT_EQ(assignments.presetId(QStringLiteral("9-4-0")), a);
    EXPECT_FALSE(assignments.presetId(QStringLiteral("9-4")));

    // An existing key is updated in place: the first match gets the new summary and preset, and
    // its duplicate stays as it was.
    assignments.assign(c, nine);
    EXPECT_EQ(assignments.entries.size(), 3);
    // Each assignment is a use, counted in the entry.
    EXPECT_EQ(assignments.entries[1], (DisplaySetupAssignments::Entry{QStringLiteral("9-4-0"), QStringLiteral("Nine"), c, 1}));
    EXPECT_EQ(assignments.entries[2].presetId, b);

    assignments.assign(a, setup({{7, QStringLiteral("Ten")}}));
    // An unknown key is appended. Use numbers run across the whole list, so this new entry gets 2,
    // not 1.
    EXPECT_EQ(assignments.entries.last(), (DisplaySetupAssignments::Entry{QStringLiteral("10-4-0"), QStringLiteral("Ten"), a, 2}));

    DisplaySetupAssignments forget = assignments;
    // Removing by key takes out both duplicates, leaving "other" and "10-4-0".
    forget.removeEntries(QStringLiteral("9-4-0"));
    EXPECT_EQ(forget.entries.size(), 2);
    EXPECT_EQ(forget.entries[0].key, QStringLiteral("other"));

    DisplaySetupAssignments keep = assignments;
    // The set names the presets to keep, not those to remove: {c} leaves the two entries pointing
    // to c, and an empty set clears the list.
    keep.removeEntries(QSet<QUuid>{c});
    EXPECT_EQ(keep.entries.size(), 2);
    keep.removeEntries(QSet<QUuid>{});
    EXPECT_TRUE(keep.entries.isEmpty());
}

TEST(DisplaySetupAssignmentsJson, WritesUpperCaseCompactAndReadsStrictly)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    DisplaySetupAssignments assignments;
    assignments.entries = {{QStringLiteral("16-9-0"), QStringLiteral("Built-in Ä"), id}};
    const QByteArray data = assignments.toJsonData();
    // The entry was built without a use number, and none is written.
    EXPECT_EQ(data, QByteArray(R"({"entries":[{"key":"16-9-0","summary":"Built-in Ä","presetId":)"
                               R"("0F8FAD5B-D9CB-469F-A165-70867728950E"}]})"));
    EXPECT_EQ(DisplaySetupAssignments::fromJsonData(data), assignments);

    // Other members are ignored, lower-case ids read.
    EXPECT_EQ(DisplaySetupAssignments::fromJsonData(
                  R"({"v":1,"entries":[{"presetId":"0f8fad5b-d9cb-469f-a165-70867728950e","x":2,)"
                  R"("summary":"Built-in Ä","key":"16-9-0"}]})"),
              assignments);

    // An entry needs all three members with the right types, and the id must have its hyphens and
    // no braces. One bad entry makes the whole text unreadable instead of being skipped.
    const char* unreadable[] = {
        "not json",
        R"({"entries":[{"key":"k","presetId":"0F8FAD5B-D9CB-469F-A165-70867728950E"}]})",
        R"({"entries":[{"key":"k","summary":3,"presetId":"0F8FAD5B-D9CB-469F-A165-70867728950E"}]})",
        R"({"entries":[{"key":"k","summary":"s","presetId":"{0F8FAD5B-D9CB-469F-A165-70867728950E}"}]})",
        R"({"entries":[{"key":"k","summary":"s","presetId":"0F8FAD5BD9CB469FA16570867728950E"}]})",
        R"({"entries":{}})",
        R"({})",
    };
    for (const char* text : unreadable)
        EXPECT_FALSE(DisplaySetupAssignments::fromJsonData(QByteArray(text))) << text;
}

} // namespace
