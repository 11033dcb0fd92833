/*
 * Checks how the positions of displays are remembered per combination of displays and ports, and
 * when they are put back. PortLayout describes the present state: its key() identifies the
 * combination, and placements() describes each ported display relative to the main one.
 * PortArrangements stores origins and placements under that key through record(), and
 * arrangementToRestore() compares a layout with the stored entry to choose between doing nothing,
 * recording and restoring. A layout without a key takes no part in any of this. The last tests
 * cover the JSON form and the time needed to write it.
 */
#include "displays/PortLayout.h"
#include "platform/formats/StrictJson.h"

#include "support/LinearTime.h"

#include <gmock/gmock.h>

#include <limits>

using namespace lunessa;
using Side = PortArrangements::Side;
using Kind = PortArrangements::Decision::Kind;

namespace {

PortLayout::Display disp(const char* token, std::optional<MacPort> port, QRectF frame, const char* name = "D")
{
    return {QString::fromLatin1(token), QString::fromLatin1(name), std::move(port), frame};
}

TEST(PortLayout, KeyJoinsSortedPartsAndNeedsAPortAndUniqueTokens)
{
    const QRectF f(0, 0, 100, 100);
    PortLayout layout{{disp("9-8-7", std::nullopt, f), disp("1-2-3", MacPort{"T", 4}, f)}};
    // A part is "token@type@number", or the bare token without a port. The parts are sorted as
    // text and joined with "+", so the same display on another port gives another key.
    EXPECT_EQ(layout.key(), QStringLiteral("1-2-3@T@4+9-8-7"));
    layout.displays[1].port = MacPort{"T", 5};
    EXPECT_EQ(layout.key(), QStringLiteral("1-2-3@T@5+9-8-7"));

    PortLayout textOrder{{disp("9-4-0", MacPort{"DP", 1}, f), disp("10-4-0", MacPort{"DP", 2}, f)}};
    EXPECT_EQ(textOrder.key(), QStringLiteral("10-4-0@DP@2+9-4-0@DP@1"));

    // There is no key when no display has a port, when there are no displays, or when a token
    // occurs twice, even on different ports.
    EXPECT_FALSE((PortLayout{{disp("9-8-7", std::nullopt, f)}}).key());
    EXPECT_FALSE(PortLayout{}.key());
    EXPECT_FALSE((PortLayout{{disp("16-9-0", MacPort{"DP", 1}, f), disp("16-9-0", MacPort{"DP", 2}, f)}}).key());
}

TEST(PortLayout, PlacementsAgainstTheMainDisplay)
{
    struct Case {
        QRectF frame;
        Side side;
    };
    // Any horizontal overlap with the main display means above or below; otherwise the side is
    // left or right. The main display spans x 0 to 1920 and has its centre at y 540. The fifth
    // frame spans -100 to 1820 with its centre at -60, so it is above. The last spans -1920 to 640
    // with its centre at 720, so it is below although most of it lies to the left.
    const Case cases[] = {
        {{-1920, 0, 1920, 1080}, Side::Left},  {{1920, 0, 2560, 1440}, Side::Right},
        {{0, -1080, 1920, 1080}, Side::Above}, {{500, 1080, 1920, 1080}, Side::Below},
        {{-100, -600, 1920, 1080}, Side::Above}, // overlaps horizontally, centre higher
        {{-1920, 0, 2560, 1440}, Side::Below},   // overlaps horizontally, centre lower
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.x());
        PortLayout layout{{disp("1-1-1", MacPort{"DP", 1}, {0, 0, 1920, 1080}, "Main"),
                           disp("2-2-2", MacPort{"HDMI", 1}, c.frame, "Other")}};
        // The main display has a port too but gets no placement, since it is the reference.
        EXPECT_EQ(layout.placements(),
                  (QList<PortArrangements::Placement>{{QStringLiteral("Other"), MacPort{"HDMI", 1}, c.side}}));
    }

    // Sorted by "type@number" text, stable; displays without a port have no placement.
    PortLayout several{{disp("5-5-5", MacPort{"DP", 2}, {1920, 0, 100, 100}, "B"),
                        disp("1-1-1", std::nullopt, {0, 0, 1920, 1080}, "Main"),
                        disp("6-6-6", MacPort{"DP", 10}, {-100, 0, 100, 100}, "A"),
                        disp("7-7-7", std::nullopt, {0, 1080, 100, 100}, "none"),
                        disp("8-8-8", MacPort{"DP", 2}, {0, -100, 100, 100}, "C")}};
    const auto placements = several.placements();
    ASSERT_EQ(placements.size(), 3);
    EXPECT_EQ(placements[0].name, QStringLiteral("A")); // "DP@10" < "DP@2"
    EXPECT_EQ(placements[1].name, QStringLiteral("B"));
    EXPECT_EQ(placements[2].name, QStringLiteral("C"));

    // The main display is the one with its origin at exactly (0, 0); half a point off leaves the
    // layout without a reference.
    PortLayout noMain{{disp("1-1-1", MacPort{"DP", 1}, {0.5, 0, 100, 100}),
                       disp("2-2-2", MacPort{"DP", 2}, {100, 0, 100, 100})}};
    EXPECT_TRUE(noMain.placements().isEmpty());
}

class PortArrangementsDecision : public ::testing::Test {
protected:
    // Moves just the second display, so each layout made here has the same key, the constant
    // below, and differs in its origins alone.
    PortLayout layoutAt(QPointF second)
    {
        return PortLayout{{disp("1-1-1", std::nullopt, {0, 0, 1920, 1080}),
                           disp("2-2-2", MacPort{"DP", 1}, {second, QSizeF(1920, 1080)})}};
    }
    const QString key = QStringLiteral("1-1-1+2-2-2@DP@1");
};

TEST_F(PortArrangementsDecision, DecisionTable)
{
    PortArrangements stored;
    stored.record(layoutAt({1920, 0}));
    ASSERT_EQ(stored.entries.size(), 1);
    const auto storedOrigins = stored.entries[0].origins;
    const PortArrangements::Decision none;
    const PortArrangements::Decision record{Kind::Record, {}};
    const PortArrangements::Decision restore{Kind::Restore, storedOrigins};

    // False as the first argument rules out any action, although this layout is far from the
    // stored one.
    EXPECT_EQ(stored.arrangementToRestore(false, std::nullopt, layoutAt({0, 1080})), none);
    PortLayout builtinOnly{{disp("1-1-1", std::nullopt, {0, 0, 100, 100})}};
    EXPECT_EQ(stored.arrangementToRestore(true, std::nullopt, builtinOnly), none);
    // When the key passed in equals the layout's own key, the combination has not changed and the
    // new position is recorded. With no key or a different one, the stored arrangement is
    // considered instead.
    EXPECT_EQ(stored.arrangementToRestore(true, key, layoutAt({0, 1080})), record);
    EXPECT_EQ(PortArrangements{}.arrangementToRestore(true, std::nullopt, layoutAt({0, 1080})), record);
    // Offsets of 1 in x and y still count as the stored position, so nothing is done.
    EXPECT_EQ(stored.arrangementToRestore(true, std::nullopt, layoutAt({1921, -1})), none);
    // An offset of 1.5 along one axis is enough to restore, and the decision carries the stored
    // origins.
    EXPECT_EQ(stored.arrangementToRestore(true, QStringLiteral("other"), layoutAt({1921.5, 0})), restore);
    EXPECT_EQ(stored.arrangementToRestore(true, std::nullopt, layoutAt({1920, 1.5})), restore);

    // Same key, other tokens (hand-edited data): record.
    PortArrangements odd = stored;
    odd.entries[0].origins.insert(QStringLiteral("3-3-3"), QPointF(0, 0));
    EXPECT_EQ(odd.arrangementToRestore(true, std::nullopt, layoutAt({0, 1080})), record);
}

TEST_F(PortArrangementsDecision, MatchesAndRecordAreExact)
{
    PortArrangements records;
    EXPECT_FALSE(records.matches(layoutAt({1920, 0})));
    records.entries.append({QStringLiteral("earlier"), {}, {}});
    records.record(layoutAt({1920, 0}));
    ASSERT_EQ(records.entries.size(), 2);
    EXPECT_EQ(records.entries[1].key, key);
    EXPECT_TRUE(records.matches(layoutAt({1920, 0})));
    // Unlike the decision above, matches() has no tolerance: a ten-millionth of a point is a
    // difference.
    EXPECT_FALSE(records.matches(layoutAt({1920.0000001, 0})));

    records.entries.append({key, {}, {}}); // a duplicate key: only the first is updated
    records.record(layoutAt({0, 1080}));
    EXPECT_EQ(records.entries.size(), 3);
    EXPECT_EQ(records.entries[1].origins.value(QStringLiteral("2-2-2")), QPointF(0, 1080));
    EXPECT_EQ(records.entries[1].placements.value(0).side, Side::Below);
    EXPECT_TRUE(records.entries[2].origins.isEmpty());

    PortArrangements unchanged = records;
    // A layout without any port has no key, so record() leaves the list untouched.
    unchanged.record(PortLayout{{disp("1-1-1", std::nullopt, {0, 0, 100, 100})}});
    EXPECT_EQ(unchanged, records);
}

TEST_F(PortArrangementsDecision, JsonRoundTripAndStrictReading)
{
    PortArrangements records;
    records.record(layoutAt({-1920.5, 12}));
    const std::optional<QByteArray> data = records.toJsonData();
    ASSERT_TRUE(data);
    // Whole coordinates are written with a decimal point, and the side as a lower-case word.
    EXPECT_EQ(*data, QByteArray(R"({"entries":[{"key":"1-1-1+2-2-2@DP@1","origins":{"1-1-1":[0.0,0.0],)"
                                R"("2-2-2":[-1920.5,12.0]},"placements":[{"name":"D","port":{"type":"DP",)"
                                R"("number":1},"side":"left"}],"lastUse":1}]})"));
    EXPECT_EQ(PortArrangements::fromJsonData(*data), records);

    // Among the rejected texts are an unknown side, missing placements, an origin with one number
    // or with text in it, a port number that is missing or fractional, and 1e999, which is too
    // large for a double.
    const char* unreadable[] = {
        "",
        "[]",
        R"({"entries":[{"key":"k","origins":{},"placements":[{"name":"n","port":{"type":"DP","number":1},"side":"up"}]}]})",
        R"({"entries":[{"key":"k","origins":{}}]})",
        R"({"entries":[{"key":"k","origins":{"a":[1]},"placements":[]}]})",
        R"({"entries":[{"key":"k","origins":{"a":[1,"2"]},"placements":[]}]})",
        R"({"entries":[{"key":"k","origins":{},"placements":[{"name":"n","port":{"type":"DP"},"side":"left"}]}]})",
        R"({"entries":[{"key":"k","origins":{},"placements":[{"name":"n","port":{"type":"DP","number":1.5},"side":"left"}]}]})",
        R"({"entries":[{"key":"k","origins":{"a":[1e999,0]},"placements":[]}]})",
    };
    for (const char* text : unreadable)
        EXPECT_FALSE(PortArrangements::fromJsonData(QByteArray(text))) << text;
    EXPECT_EQ(PortArrangements::fromJsonData(R"({"entries":[]})"), PortArrangements{});

    // Two tokens that UTF-8 cannot tell apart (lone surrogates) are one member
    // with the last origin.
    PortArrangements twins;
    twins.entries = {
        {QStringLiteral("k"), {{QString(QChar(0xD800)), QPointF(1, 1)}, {QString(QChar(0xD801)), QPointF(2, 2)}}, {}}};
    const std::optional<QByteArray> twinData = twins.toJsonData();
    ASSERT_TRUE(twinData);
    EXPECT_FALSE(twinData->contains("[1.0,1.0]")) << twinData->constData();
    EXPECT_EQ(twinData->count("[2.0,2.0]"), 1) << twinData->constData();

    // A value that could not be read back is never written.
    records.entries[0].origins.insert(QStringLiteral("x"), QPointF(std::numeric_limits<double>::quiet_NaN(), 0));
    // JSON has no NaN, so the whole write fails and gives no data instead of leaving out the one
    // origin.
    EXPECT_FALSE(records.toJsonData());
}

// Origins are written in time linear in their number: two entries of as many
// displays as an object may hold take no longer than a hundred times as many
// entries of a hundred displays, and read back the same. (Each origin was
// placed by a search through those before it: a settings record of 2.5 MB that
// reads took 1.8 s to write.)
TEST(PortArrangements, WideOriginsAreWrittenInLinearTime)
{
    // Zero padding makes the text order of keys and tokens equal their numeric order.
    const auto records = [](int entries, int displays) {
        PortArrangements p;
        for (int e = 0; e < entries; ++e) {
            PortArrangements::Entry entry;
            entry.key = QStringLiteral("layout-%1").arg(e, 3, 10, QLatin1Char('0'));
            for (int d = 0; d < displays; ++d)
                entry.origins.insert(QStringLiteral("%1").arg(d, 5, 10, QLatin1Char('0')), QPointF(d, -d));
            p.entries.append(entry);
        }
        return p;
    };
    // Both records hold about 2 * maxObjectMembers origins in total and differ in how many share
    // one object.
    const PortArrangements wide = records(2, int(json::maxObjectMembers));
    const PortArrangements narrow = records(200, int(json::maxObjectMembers) / 100);
    std::optional<QByteArray> wideData;
    std::optional<QByteArray> narrowData;
    const double wideMs = lunessa::test::leastCpuMs([&] { wideData = wide.toJsonData(); });
    const double narrowMs = lunessa::test::leastCpuMs([&] { narrowData = narrow.toJsonData(); });
    ASSERT_TRUE(wideData && narrowData);
    EXPECT_EQ(PortArrangements::fromJsonData(*wideData), wide);
    // Work quadratic in the object size would make the wide record about 100 times as costly as
    // the narrow one. A factor of 2 plus 20 ms leaves room for timing noise and still catches
    // that.
    EXPECT_LT(wideMs, 2 * narrowMs + 20) << "wide " << wideMs << " ms, narrow " << narrowMs << " ms";
}

} // namespace
