#include "platform/formats/StrictJson.h"

#include "support/LinearTime.h"

#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <limits>

using namespace lunessa;
using lunessa::test::leastCpuMs;
using lunessa::test::sameSizeItems;
using lunessa::test::wideMembers;

namespace {

Json parsed(const char* text)
{
    return json::parse(QByteArray(text));
}

} // namespace

TEST(StrictJson, ReadsEachTypeOnlyFromItsOwnJsonType)
{
    const Json obj = parsed(R"({"b":true,"n":12,"f":12.5,"s":"x","u":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
                                 "a":[],"o":{},"z":null,"zero":0,"one":1})");
    EXPECT_TRUE(json::requireBool(obj, "b"));
    EXPECT_EQ(json::requireDouble(obj, "n"), 12.0); // an integer serves where a number is expected
    EXPECT_EQ(json::requireDouble(obj, "f"), 12.5);
    EXPECT_EQ(json::requireString(obj, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::requireUuid(obj, "u").toString(QUuid::WithoutBraces), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));

    // No silent conversions between types.
    EXPECT_THROW(json::requireBool(obj, "one"), JsonDecodeError);
    EXPECT_THROW(json::requireBool(obj, "zero"), JsonDecodeError);
    EXPECT_THROW(json::requireBool(obj, "s"), JsonDecodeError);
    EXPECT_THROW(json::requireDouble(obj, "b"), JsonDecodeError);
    EXPECT_THROW(json::requireDouble(obj, "s"), JsonDecodeError);
    EXPECT_THROW(json::requireInt64(obj, "b", IntegralFloats::accepted), JsonDecodeError);
    EXPECT_THROW(json::requireString(obj, "n"), JsonDecodeError);
    EXPECT_THROW(json::requireUuid(obj, "s"), JsonDecodeError);
    EXPECT_THROW(json::requireArray(obj, "o"), JsonDecodeError);
    EXPECT_THROW(json::requireObject(obj, "a"), JsonDecodeError);
}

TEST(StrictJson, RequiredAndOptionalKeys)
{
    const Json obj = parsed(R"({"z":null,"n":3})");
    EXPECT_THROW(json::required(obj, "missing"), JsonDecodeError);
    EXPECT_THROW(json::required(obj, "z"), JsonDecodeError);
    EXPECT_EQ(json::optional(obj, "missing"), nullptr);
    EXPECT_EQ(json::optional(obj, "z"), nullptr);
    EXPECT_EQ(json::optionalInt64(obj, "z", IntegralFloats::refused), std::nullopt);
    EXPECT_EQ(json::optionalInt64(obj, "n", IntegralFloats::refused), 3);
    // A present key of the wrong type is an error even where the key is optional.
    EXPECT_THROW(json::optionalBool(obj, "n"), JsonDecodeError);
    // Keys are matched exactly.
    EXPECT_EQ(json::optional(obj, "N"), nullptr);
    // Field access on something that is no object.
    EXPECT_THROW(json::required(parsed("[1]"), "n"), JsonDecodeError);
}

TEST(StrictJson, IntegersAreWholeAndInRange)
{
    struct Case {
        const char* text;
        IntegralFloats floats;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"12", IntegralFloats::refused, 12},
        {"-7", IntegralFloats::refused, -7},
        {"12.0", IntegralFloats::refused, std::nullopt},
        {"12.0", IntegralFloats::accepted, 12},
        {"1e3", IntegralFloats::accepted, 1000},
        {"-0.0", IntegralFloats::accepted, 0},
        {"12.5", IntegralFloats::accepted, std::nullopt},
        {"9223372036854775807", IntegralFloats::refused, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", IntegralFloats::refused, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", IntegralFloats::accepted, std::nullopt},
        {"18446744073709551615", IntegralFloats::accepted, std::nullopt},
        {"9.3e18", IntegralFloats::accepted, std::nullopt},
        {"-9.2233720368547758e18", IntegralFloats::accepted, std::numeric_limits<qint64>::min()},
        {"1e300", IntegralFloats::accepted, std::nullopt},
        {"\"12\"", IntegralFloats::accepted, std::nullopt},
        {"true", IntegralFloats::accepted, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json value = parsed(c.text);
        if (c.expected) {
            EXPECT_EQ(json::toInt64(value, c.floats, "k"), *c.expected) << c.text;
        } else {
            EXPECT_THROW(json::toInt64(value, c.floats, "k"), JsonDecodeError) << c.text;
        }
    }
}

TEST(StrictJson, ErrorsNameThePlace)
{
    const Json obj = parsed(R"({"list":[{"hour":1},{"hour":12.5}]})");
    try {
        json::decodeArray<QList<qint64>>(json::required(obj, "list"), "list", [](const Json& item) {
            return json::requireInt64(item, "hour", IntegralFloats::accepted);
        });
        FAIL() << "expected an error";
    } catch (const JsonDecodeError& e) {
        EXPECT_EQ(e.path(), "list[1].hour");
        EXPECT_STREQ(e.what(), "list[1].hour: expected an integer, found the number 12.5");
    }
    try {
        json::requireString(parsed(R"({"name":null})"), "name");
        FAIL() << "expected an error";
    } catch (const JsonDecodeError& e) {
        EXPECT_STREQ(e.what(), "name: the value is null");
    }
}

TEST(StrictJson, ParseRefusesBrokenText)
{
    for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "1e400", "{\"a\":\"\xff\"}", "// c\n1"})
        EXPECT_THROW(json::parse(QByteArray(text)), JsonDecodeError) << text;
}

// The parse builds what the library's own parser builds: members in their
// order, a repeated key in its first place with its last value (at any depth,
// in small objects and in objects of many members alike), every kind of
// number; broken text is refused with the library's own message.
TEST(StrictJson, ParseBuildsWhatTheLibraryBuilds)
{
    const QByteArray many
        = "{" + wideMembers(40) + R"(,"k0000003":[1,{"a":2,"a":{"b":3}}],"z":{},"k0000039":null,"k0000003":"last"})";
    const QByteArray documents[] = {
        "0",
        "\"text\"",
        " -1.5e3 ",
        "18446744073709551615",
        "-9223372036854775808",
        "1e308",
        "null",
        "[]",
        "{}",
        R"({"b":1,"a":2,"b":3,"b":4})",
        R"({"a":{"x":1},"a":[2],"c":{"d":{"e":1,"e":2}},"a":{"y":[{}]}})",
        R"([{"id":1,"name":"x"},[[],{}],"\u00e9\ud83c\udf05",true,false])",
        many,
        // Broken text.
        "",
        "{",
        "[1,]",
        "{\"a\":1} x",
        "1e400",
        "{\"a\":\"\xff\"}",
        "// c\n1",
        "{\"a\" 1}",
        "[1 2]",
        "{\"a\":1,}",
        "{1:2}",
        "[\"\\u12\"]",
        "18446744073709551616",
    };
    for (const QByteArray& text : documents) {
        SCOPED_TRACE(text.toStdString());
        std::string expected;
        try {
            expected = Json::parse(text.cbegin(), text.cend()).dump();
        } catch (const nlohmann::json::exception& e) {
            expected = std::string("not valid JSON (") + e.what() + ")";
        }
        std::string got;
        try {
            got = json::parse(text).dump();
        } catch (const JsonDecodeError& e) {
            EXPECT_EQ(e.path(), "");
            got = e.what();
        }
        EXPECT_EQ(got, expected);
    }
}

// An object has at most maxObjectMembers members as written, and is refused
// as soon as the parse passes that many. A repeated key counts each time, and
// keeps its first place with the last value.
TEST(StrictJson, ObjectsHoldAtMostTheBoundOfMembers)
{
    const int bound = int(json::maxObjectMembers);
    EXPECT_EQ(json::parse("{" + wideMembers(bound) + "}").size(), json::maxObjectMembers);
    const Json repeated = json::parse("{" + wideMembers(bound - 1) + ",\"k0000000\":1}");
    EXPECT_EQ(repeated.size(), json::maxObjectMembers - 1);
    EXPECT_EQ(repeated.begin().key(), "k0000000");
    EXPECT_EQ(repeated.begin().value(), 1);
    EXPECT_THROW(json::parse("{" + wideMembers(bound) + ",\"k0000000\":1}"), JsonDecodeError);
    try {
        json::parse("[{" + wideMembers(bound + 1) + "}]");
        FAIL() << "parsed";
    } catch (const JsonDecodeError& e) {
        EXPECT_EQ(e.what(), "an object has more than " + std::to_string(bound) + " members");
    }
}

// Arrays and objects nest at most maxDepth deep, counted the same for both;
// one level more is refused with a sentence, whatever follows it (a document
// of nothing but "[" used to cost some 76 bytes of memory per byte).
TEST(StrictJson, ValuesNestAtMostTheDepthBound)
{
    const int bound = int(json::maxDepth);
    const auto nested = [](int depth, const QByteArray& open, const QByteArray& close) {
        return open.repeated(depth) + close.repeated(depth);
    };
    EXPECT_NO_THROW(json::parse(nested(bound, "[", "]")));
    EXPECT_NO_THROW(json::parse(nested(bound / 2, "{\"a\":[", "]}")));
    const struct {
        const char* name;
        QByteArray text;
    } deeper[] = {
        {"arrays", nested(bound + 1, "[", "]")},
        {"objects and arrays", QByteArray("{\"a\":[").repeated(bound / 2) + "{}" + QByteArray("]}").repeated(bound / 2)},
        {"an open document of brackets", QByteArray(1 << 20, '[')},
        {"brackets inside a wide array", "[0,0," + QByteArray(1 << 20, '[')},
    };
    for (const auto& d : deeper) {
        SCOPED_TRACE(d.name);
        try {
            json::parse(d.text);
            FAIL() << "parsed";
        } catch (const JsonDecodeError& e) {
            EXPECT_EQ(e.what(), "values are nested more than " + std::to_string(bound) + " levels deep");
        }
    }
}

// A reader that knows how many bytes its honest documents take a value gives
// parse a bound on the values: every array, object and value in them counts
// one, and the one past the bound is refused before it is built.
TEST(StrictJson, DocumentsHoldAtMostTheValuesTheReaderAllows)
{
    const QByteArray text = "[1,[2],{\"a\":3}]"; // six values
    EXPECT_EQ(json::parse(text, 6).size(), 3u);
    try {
        json::parse(text, 5);
        FAIL() << "parsed";
    } catch (const JsonDecodeError& e) {
        EXPECT_STREQ(e.what(), "more than 5 values");
    }
}

// A reader that names the keys it reads gets only those built, at any depth;
// the values of other keys are read over, and bounded all the same (syntax,
// depth, members, values). What is built counts against the reader's bound
// in memory, what is read over does not.
TEST(StrictJson, OnlyTheKeysTheReaderKeepsAreBuilt)
{
    json::ParseBounds bounds;
    bounds.keptKeys = {"a"};
    EXPECT_EQ(json::parse(R"({"a":1,"b":[1,{"a":2}],"a":3})", bounds), parsed(R"({"a":3})"));
    EXPECT_EQ(json::parse(R"([{"a":{"a":[],"z":{}}},{"q":1},2])", bounds), parsed(R"([{"a":{"a":[]}},{},2])"));

    const QByteArray deep = "{\"b\":" + QByteArray(int(json::maxDepth), '[') + QByteArray(int(json::maxDepth), ']') + "}";
    const struct {
        const char* name;
        QByteArray text;
        std::size_t maxValues;
        std::string error;
    } refused[] = {
        {"too deep", deep, 1000, "values are nested more than " + std::to_string(json::maxDepth) + " levels deep"},
        {"too many members", "{\"b\":{" + wideMembers(int(json::maxObjectMembers) + 1) + "}}", 100000,
         "an object has more than " + std::to_string(json::maxObjectMembers) + " members"},
        {"too many values", R"({"b":[1,2,3]})", 4, "more than 4 values"},
        {"broken", R"({"b":[1,}])", 1000, "not valid JSON"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        bounds.maxValues = r.maxValues;
        try {
            json::parse(r.text, bounds);
            FAIL() << "parsed";
        } catch (const JsonDecodeError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, r.error.size()), r.error);
        }
    }

    bounds.maxValues = std::numeric_limits<std::size_t>::max();
    const QByteArray arrays = QByteArray("[],").repeated(1000).chopped(1);
    bounds.maxBuiltBytes = 10 * std::size_t(arrays.size());
    EXPECT_NO_THROW(json::parse("{\"b\":[" + arrays + "]}", bounds));
    try {
        json::parse("{\"a\":[" + arrays + "]}", bounds);
        FAIL() << "parsed";
    } catch (const JsonDecodeError& e) {
        EXPECT_EQ(e.what(), "the values would take more than " + std::to_string(bounds.maxBuiltBytes) + " bytes");
    }
}

// Objects are read in time linear in their members: no slower than arrays of
// the same size. (Each member was placed by a search through the members
// before it: one object of 60,000 members took seconds.)
TEST(StrictJson, ObjectsParseInLinearTime)
{
    const int bound = int(json::maxObjectMembers);
    QByteArray objects = "[";
    QByteArray arrays = "[";
    for (int i = 0; i < 6; ++i) {
        const char* comma = i > 0 ? "," : "";
        objects += comma + ("{" + wideMembers(bound) + "}");
        arrays += comma + ("[" + sameSizeItems(bound) + "]");
    }
    const struct {
        const char* name;
        QByteArray wide;
        QByteArray control;
    } shapes[] = {
        {"one object of 60,000 members", "{" + wideMembers(60000) + "}", "[" + sameSizeItems(60000) + "]"},
        {"six objects at the bound", objects + "]", arrays + "]"},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.wide.size(), s.control.size());
        const double wide = leastCpuMs([&] {
            try {
                json::parse(s.wide);
            } catch (const JsonDecodeError&) { }
        });
        const double control = leastCpuMs([&] { json::parse(s.control); });
        EXPECT_LT(wide, 2 * control + 20) << "objects " << wide << " ms, arrays " << control << " ms";
    }
}

TEST(StrictJson, WritingRefusesNonFiniteNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(json::number(nan, "scale"), JsonEncodeError);
    EXPECT_THROW(json::number(-inf, "scale"), JsonEncodeError);
    EXPECT_EQ(json::number(-0.0, "x").get<double>(), 0.0);

    // A non-finite number that got into a tree by another road is refused by dump,
    // deep inside arrays and objects too, instead of being written as null.
    Json tree = Json::object();
    tree["a"] = Json::array({1, Json::object({{"b", inf}})});
    try {
        json::dump(tree);
        FAIL() << "expected an error";
    } catch (const JsonEncodeError& e) {
        EXPECT_NE(std::string(e.what()).find("a[1].b"), std::string::npos) << e.what();
    }
}

TEST(StrictJson, DumpKeepsKeyOrderAndNumbersReadBackExactly)
{
    Json obj = Json::object();
    obj["zeta"] = json::number(0.1, "zeta");
    obj["alpha"] = json::number(1e-300, "alpha");
    obj["mid"] = json::number(-0.0, "mid");
    obj["big"] = json::number(123456789.123456789, "big");
    obj["text"] = json::string(QStringLiteral("Grüße \"/\\\n"));
    const QByteArray text = json::dump(obj);
    EXPECT_TRUE(text.startsWith("{\"zeta\":")) << text.constData();
    EXPECT_LT(text.indexOf("\"alpha\""), text.indexOf("\"mid\""));

    const Json back = json::parse(text);
    EXPECT_EQ(json::requireDouble(back, "zeta"), 0.1);
    EXPECT_EQ(json::requireDouble(back, "alpha"), 1e-300);
    EXPECT_TRUE(std::signbit(json::requireDouble(back, "mid")));
    EXPECT_EQ(json::requireDouble(back, "big"), 123456789.123456789);
    EXPECT_EQ(json::requireString(back, "text"), QStringLiteral("Grüße \"/\\\n"));
}
