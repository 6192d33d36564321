// The writer of the state's JSON: whatever a plugin or a player put into a
// name, the text stays valid JSON that reads back as meant.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "web_json_writer.h"

namespace {

using tazu_web::JsonWriter;

// Returns the raw text of an object with one field, so the tests can show it when it does not
// parse.
std::string Written(const std::string& text)
{
    std::string out;
    JsonWriter writer(out);
    writer.Begin();
    writer.Field("text", text);
    writer.End();
    return out;
}

TEST(WebJsonWriter, TextIsEscapedAndBrokenUtf8Replaced)
{
    // Valid UTF-8 of two to four bytes passes unchanged. In a broken sequence every bad byte
    // becomes its own U+FFFD (ef bf bd): two for the overlong c0 af, three for the surrogate ed a0
    // 80.
    const struct {
        std::string in;
        std::string read;
    } cases[] = {
        {"plain", "plain"},
        {"quote \" and \\ backslash", "quote \" and \\ backslash"},
        {"line\nbreak\ttab\x01\x7f", "line\nbreak\ttab\x01\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97"},
        {"cut \xc3", "cut \xef\xbf\xbd"},
        {"lone \x80 byte", "lone \xef\xbf\xbd byte"},
        {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"</script>", "</script>"},
    };
    for (const auto& c : cases) {
        const std::string text = Written(c.in);
        // With exceptions turned off, bad JSON gives a discarded value, and the assertion can
        // print the text.
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        EXPECT_EQ(parsed["text"], c.read) << text;
    }
}

TEST(WebJsonWriter, NumbersAndNestingReadBack)
{
    std::string out;
    JsonWriter w(out);
    w.Begin();
    w.Field("int", -42);
    // 2 to the power of 40 does not fit in 32 bits, so a narrowed value would show.
    w.Field("big", uint64_t(1) << 40);
    w.Field("x", 1234.5678f);
    // JSON has no spelling for NaN or infinity, so both have to come out as 0 to keep the text
    // valid.
    w.Field("nan", std::numeric_limits<double>::quiet_NaN());
    w.Field("inf", -std::numeric_limits<double>::infinity());
    w.Key("list");
    w.BeginArray();
    // An object with a field followed by an empty one, then another key: commas must be right at
    // every level.
    w.Begin();
    w.Field("a", true);
    w.End();
    w.Begin();
    w.End();
    w.EndArray();
    w.Key("empty");
    w.BeginArray();
    w.EndArray();
    w.End();
    nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << out;
    EXPECT_EQ(parsed["int"], -42);
    EXPECT_EQ(parsed["big"], uint64_t(1) << 40);
    EXPECT_DOUBLE_EQ(parsed["x"].get<double>(), 1234.57);
    EXPECT_EQ(parsed["nan"], 0.0);
    EXPECT_EQ(parsed["inf"], 0.0);
    EXPECT_EQ(parsed["list"], nlohmann::json::parse(R"([{"a":true},{}])"));
    EXPECT_TRUE(parsed["empty"].empty());
}

}  // namespace
