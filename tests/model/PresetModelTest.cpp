/*
 * Checks how wallpaper presets and their timed variants become JSON and come back, and which
 * values are refused, clamped or filled in on the way. The helpers build a full preset or a small
 * valid JSON record; a test then changes one or two members and watches the result, so a failure
 * points at that member. Reading problems are expected as JsonDecodeError and writing problems as
 * JsonEncodeError. The tests share only constant data and builders, so they can run in whatever
 * order.
 */
#include "model/PresetJson.h"
#include "model/SavedPreset.h"
#include "platform/formats/Uuid.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>

using namespace lunessa;

namespace {

// Upper case is the form in which ids are written. A lower-case copy is read further down and must
// come out in this form.
const char* const kPresetId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Each call draws a new id, so two variants for the same time still differ. Tests that need equal
// presets copy one instead of building it twice.
TimeVariant variantAt(int hour, int minute)
{
    TimeVariant v;
    v.id = newUuid();
    v.imageFilename = QStringLiteral("img_%1_%2.png").arg(hour).arg(minute);
    v.hour = hour;
    v.minute = minute;
    v.name = QStringLiteral("Noon");
    v.offsetX = -12.25;
    v.offsetY = 3.5;
    // This is the double nearest to one third. A writer that shortened it to, say, 0.333333 would
    // read back another number and break the round trip.
    v.scale = 0.333333333333333314829616256247;
    v.previewScale = 0.2;
    v.isFlipped = true;
    return v;
}

SavedPreset dynamicPreset()
{
    SavedPreset p;
    p.id = *parseUuid(QString::fromLatin1(kPresetId));
    // The name mixes a dash, Japanese characters and an emoji. The emoji takes two UTF-16 units in
    // a QString but four bytes in UTF-8, so a conversion that splits the pair would show.
    p.name = QStringLiteral("Sunset – 日没 🌅");
    p.imageFilename = QStringLiteral("A_b.png");
    p.offsetX = 1e-9;
    // Negative zero compares equal to zero, so the round trip accepts either sign here.
    p.offsetY = -0.0;
    p.scale = 1.5;
    p.previewScale = 0.25;
    p.isDynamic = true;
    p.timeVariants = {variantAt(6, 30), variantAt(18, 0), variantAt(23, 59)};
    p.rotationMinutes = 60;
    return p;
}

// The eight keys every record must have, with the given extra members.
Json minimalRecord(const Json& extra = Json::object())
{
    Json o = json::parse(R"({"name":"N","imageFilename":"f.png","offsetX":0,"offsetY":0,"scale":1,
                             "previewScale":1,"isFlipped":false})");
    // A key in extra replaces the value already there, so {"scale": null} turns the valid scale
    // into null instead of adding a second member.
    for (const auto& [key, value] : extra.items())
        o[key] = value;
    return o;
}

// Starting from what the writer produces keeps the variant valid until a test removes or
// overwrites a member.
Json variantJson(int hour, int minute)
{
    return variantAt(hour, minute).toJson();
}

// Keys come in the iteration order of Json. The field order test therefore relies on Json keeping
// insertion order; a sorted map would put imageFilename before name.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (const auto& [key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

} // namespace

TEST(WallpaperType, RawValuesLabelsAndOrder)
{
    // Stops the test here on a wrong size, because the next lines index up to 2.
    ASSERT_EQ(allWallpaperTypes.size(), 3u);
    EXPECT_EQ(allWallpaperTypes[0], WallpaperType::standard);
    EXPECT_EQ(allWallpaperTypes[1], WallpaperType::appearance);
    EXPECT_EQ(allWallpaperTypes[2], WallpaperType::dynamic);
    EXPECT_EQ(rawValue(WallpaperType::appearance), QStringLiteral("Light/Dark"));
    EXPECT_EQ(label(WallpaperType::appearance), QStringLiteral("Light & Dark"));
    EXPECT_EQ(summary(WallpaperType::dynamic), QStringLiteral("A schedule of images through the day."));
    for (const WallpaperType t : allWallpaperTypes) {
        EXPECT_EQ(wallpaperTypeFromRawValue(rawValue(t)), t);
        EXPECT_EQ(wallpaperTypeFromJson(toJson(t)), t);
    }
    // The label of the light and dark type differs from its raw value "Light/Dark" and must not be
    // read as one. The trailing space in "Dynamic " shows that text is not trimmed.
    for (const char* text : {"static", "Light & Dark", "Dynamic ", ""})
        EXPECT_EQ(wallpaperTypeFromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    // Where the raw value lookup returns nullopt, the JSON reader throws. Case matters, and a
    // position number is no substitute for the text.
    EXPECT_THROW(wallpaperTypeFromJson(Json("dynamic")), JsonDecodeError);
    EXPECT_THROW(wallpaperTypeFromJson(Json(2)), JsonDecodeError);
}

TEST(SavedPreset, TypeFollowsTheFlagsInOrder)
{
    SavedPreset p;
    EXPECT_EQ(p.wallpaperType(), WallpaperType::standard);
    p.isDynamic = true;
    EXPECT_EQ(p.wallpaperType(), WallpaperType::dynamic);
    // With both flags set the appearance flag wins, so it has to be tested before isDynamic.
    p.isAppearanceBased = true;
    EXPECT_EQ(p.wallpaperType(), WallpaperType::appearance);
    p.isDynamic = false;
    EXPECT_EQ(p.wallpaperType(), WallpaperType::appearance);
}

TEST(SavedPreset, WritesKeysInFieldOrder)
{
    const Json o = dynamicPreset().toJson();
    EXPECT_EQ(keysOf(o), QStringList({"id", "name", "imageFilename", "offsetX", "offsetY", "scale", "previewScale",
                                      "isFlipped", "isDynamic", "timeVariants", "isAppearanceBased",
                                      "rotationMinutes"}));
    EXPECT_EQ(keysOf(o["timeVariants"][0]), QStringList({"id", "imageFilename", "hour", "minute", "name", "offsetX",
                                                         "offsetY", "scale", "previewScale", "isFlipped"}));
    EXPECT_EQ(o["id"].get<std::string>(), kPresetId);

    SavedPreset staticPreset = dynamicPreset();
    staticPreset.isDynamic = false;
    staticPreset.timeVariants.clear();
    staticPreset.rotationMinutes.reset();
    const Json s = staticPreset.toJson();
    // An unset rotation is left out altogether, while an empty variant list and a false flag are
    // still written.
    EXPECT_FALSE(s.contains("rotationMinutes"));
    EXPECT_TRUE(s["timeVariants"].is_array() && s["timeVariants"].empty());
    // The false must be written: a record without this flag has it derived from its variants, and
    // a dynamic preset with one picture at noon and one at midnight would come back as light and
    // dark.
    EXPECT_EQ(s["isAppearanceBased"], Json(false));
}

TEST(SavedPreset, RoundTripGivesAnEqualPreset)
{
    SavedPreset appearance = dynamicPreset();
    appearance.isAppearanceBased = true;
    appearance.timeVariants = {variantAt(12, 0), variantAt(0, 0)};
    appearance.rotationMinutes.reset();
    SavedPreset plain;
    plain.id = newUuid();
    plain.name = QStringLiteral("");
    // A quote and a backslash need escaping in JSON text.
    plain.imageFilename = QStringLiteral("x\"/\\.jpg");
    plain.scale = 123456.789e-3;
    // The smallest normal double and the largest finite one must survive as text exactly, since
    // the comparison allows no tolerance.
    plain.previewScale = std::numeric_limits<double>::min();
    plain.offsetX = std::numeric_limits<double>::max();

    const QList<SavedPreset> list{dynamicPreset(), appearance, plain};
    const QList<SavedPreset> back = decodePresetList(encodePresetList(list));
    EXPECT_EQ(back, list);
    EXPECT_EQ(decodePresetList(encodePresetList({})), QList<SavedPreset>());
    EXPECT_EQ(encodePresetList({}), QByteArray("[]"));
}

TEST(SavedPreset, ReadsAMinimalRecordWithDefaults)
{
    const SavedPreset a = SavedPreset::fromJson(minimalRecord());
    const SavedPreset b = SavedPreset::fromJson(minimalRecord());
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id); // a fresh id on every read of a record without one
    EXPECT_FALSE(a.isDynamic);
    EXPECT_TRUE(a.timeVariants.isEmpty());
    EXPECT_EQ(a.rotationMinutes, std::nullopt);
    EXPECT_FALSE(a.isAppearanceBased);

    // null counts as missing for every optional key; unknown keys are dropped.
    const SavedPreset c = SavedPreset::fromJson(minimalRecord(json::parse(
        R"({"id":null,"isDynamic":null,"timeVariants":null,"rotationMinutes":null,"isAppearanceBased":null,
            "thumbnail":"abc"})")));
    // A null id is replaced by a fresh one, not kept as a null UUID.
    EXPECT_FALSE(c.id.isNull());
    EXPECT_FALSE(c.toJson().contains("thumbnail"));
    EXPECT_FALSE(c.toJson().contains("rotationMinutes"));

    // Ids are read in either case; integers serve where numbers are expected.
    const SavedPreset d = SavedPreset::fromJson(minimalRecord(
        json::parse(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","scale":2,"rotationMinutes":60.0})")));
    EXPECT_EQ(uuidString(d.id), QString::fromLatin1(kPresetId));
    EXPECT_EQ(d.scale, 2.0);
    // 60.0 has no fraction and so counts as an integer; 12.5 is refused in a later test.
    EXPECT_EQ(d.rotationMinutes, 60);
}

TEST(SavedPreset, DerivesLightDarkForRecordsWithoutTheFlag)
{
    struct Case {
        const char* name;
        Json extra;
        bool expected;
    };
    // Without the flag, a record is light and dark only if it is dynamic and has exactly two
    // variants, one at 12:00 and one at 0:00, in either order. A flag that is present decides
    // alone, even against the variants.
    const Case cases[] = {
        {"noon then midnight", {{"isDynamic", true}, {"timeVariants", {variantJson(12, 0), variantJson(0, 0)}}}, true},
        {"midnight then noon", {{"isDynamic", true}, {"timeVariants", {variantJson(0, 0), variantJson(12, 0)}}}, true},
        {"noon and 12:30", {{"isDynamic", true}, {"timeVariants", {variantJson(12, 0), variantJson(12, 30)}}}, false},
        {"two at midnight", {{"isDynamic", true}, {"timeVariants", {variantJson(0, 0), variantJson(0, 0)}}}, false},
        {"three variants",
         {{"isDynamic", true}, {"timeVariants", {variantJson(0, 0), variantJson(12, 0), variantJson(18, 0)}}}, false},
        {"not dynamic", {{"timeVariants", {variantJson(12, 0), variantJson(0, 0)}}}, false},
        {"explicit false",
         {{"isDynamic", true}, {"isAppearanceBased", false}, {"timeVariants", {variantJson(12, 0), variantJson(0, 0)}}},
         false},
        {"explicit true, static", {{"isAppearanceBased", true}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedPreset::fromJson(minimalRecord(c.extra)).isAppearanceBased, c.expected) << c.name;
}

TEST(SavedPreset, RefusesMissingKeysAndWrongTypes)
{
    struct Case {
        const char* name;
        Json record;
    };
    Json variantWithoutName = variantJson(1, 0);
    variantWithoutName.erase("name");
    Json fractionalHour = variantJson(1, 0);
    fractionalHour["hour"] = 1.5;
    Json noName = minimalRecord();
    noName.erase("name");
    // A braced list of objects becomes a JSON array, so {fractionalHour} is an array of one
    // variant. The rotation 1e19 exceeds the signed 64-bit maximum of about 9.2e18 and is refused,
    // whereas 1e15 fits and is clamped in the next test.
    const Case cases[] = {
        {"missing name", noName},
        {"null scale", minimalRecord({{"scale", nullptr}})},
        {"string for a number", minimalRecord({{"offsetX", "0"}})},
        {"number for a Boolean", minimalRecord({{"isFlipped", 0}})},
        {"number for isDynamic", minimalRecord({{"isDynamic", 1}})},
        {"id not a UUID", minimalRecord({{"id", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"}})},
        {"fractional rotation", minimalRecord({{"rotationMinutes", 12.5}})},
        {"rotation as text", minimalRecord({{"rotationMinutes", "60"}})},
        {"rotation past 64 bits", minimalRecord({{"rotationMinutes", 1e19}})},
        {"variants not an array", minimalRecord({{"timeVariants", Json::object()}})},
        {"variant without name", minimalRecord({{"timeVariants", {variantJson(0, 0), variantWithoutName}}})},
        {"fractional hour", minimalRecord({{"timeVariants", {fractionalHour}}})},
        {"record not an object", Json::array()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(SavedPreset::fromJson(c.record), JsonDecodeError) << c.name;

    // One bad record spoils the whole list, and the message says where.
    try {
        // The first record is valid, so the path must count from the start of the list: index 1 is
        // the second record, and 0 its only variant.
        decodePresetList(QByteArray("[") + json::dump(minimalRecord()) + "," + json::dump(minimalRecord({{"timeVariants", {variantWithoutName}}})) + "]");
        FAIL() << "expected an error";
    } catch (const JsonDecodeError& e) {
        EXPECT_EQ(e.path(), "[1].timeVariants[0].name");
    }
    EXPECT_THROW(decodePresetList("{}"), JsonDecodeError);
    EXPECT_THROW(decodePresetList("[1]"), JsonDecodeError);
    // Malformed text must raise the same exception type as a wrong shape, so that a caller needs
    // one handler for both.
    EXPECT_THROW(decodePresetList("[{]"), JsonDecodeError);
}

TEST(SavedPreset, ClampsImpossibleTimesFromOutside)
{
    Json variant = variantJson(0, 0);
    variant["hour"] = 99;
    variant["minute"] = -5;
    // Each number is clamped to its own range: hour 99 becomes 23, minute -5 becomes 0, and the
    // rotation stops at 1440, the minutes in a day. A negative rotation becomes 0, which is still
    // a set value and not nullopt.
    const SavedPreset p = SavedPreset::fromJson(minimalRecord({{"timeVariants", {variant}}, {"rotationMinutes", 1e15}}));
    EXPECT_EQ(p.timeVariants[0].hour, 23);
    EXPECT_EQ(p.timeVariants[0].minute, 0);
    EXPECT_EQ(p.rotationMinutes, 1440);
    EXPECT_EQ(SavedPreset::fromJson(minimalRecord({{"rotationMinutes", -3}})).rotationMinutes, 0);
}

TEST(SavedPreset, NonFiniteNumbersAreNotWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SavedPreset p = dynamicPreset();
    p.previewScale = nan;
    // JSON has no notation for NaN or infinity, so writing throws instead of storing something the
    // reader would refuse.
    EXPECT_THROW(p.toJson(), JsonEncodeError);
    p = dynamicPreset();
    p.timeVariants[1].offsetY = std::numeric_limits<double>::infinity();
    // The infinity sits in a variant of the second preset; the good first one does not save the
    // list, and no partial text is returned.
    EXPECT_THROW(encodePresetList({dynamicPreset(), p}), JsonEncodeError);
}

TEST(SavedPreset, EqualityAndHashing)
{
    SavedPreset a = dynamicPreset();
    SavedPreset b = a;
    EXPECT_EQ(a, b);
    b.previewScale = 0.5;
    EXPECT_NE(a, b);

    a.offsetX = 0.0;
    b = a;
    // Since 0.0 == -0.0, both presets are equal and must hash alike. A hash over the raw bits
    // would differ, and the set below could hold two entries.
    b.offsetX = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(QSet<SavedPreset>({a, b}).size(), 1);

    b.timeVariants[2].isFlipped = !b.timeVariants[2].isFlipped;
    EXPECT_NE(a, b);
    b = a;
    b.rotationMinutes.reset();
    EXPECT_NE(a, b);

    a.scale = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so a preset that holds one is not even equal to itself.
    EXPECT_NE(a, a);
}
