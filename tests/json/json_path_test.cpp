#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_object.h"

namespace vantoq::json {
namespace {

class JsonPathTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.parse(R"({"a": {"b": [10, {"c": "deep"}]}, "list": [1, 2, 3],
            "0": "zero", "12": "twelve", "x y": "spaced", "q'": "quoted", "s": "str",
            "$_v1": "identifier", "n": null})"));
    }
    JsonObject page;
};

TEST_F(JsonPathTest, FollowsEveryStepForm) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a.b[1].c", "deep"},
        {"['a']['b'][1]['c']", "deep"},
        {R"(["a"]["b"][1]["c"])", "deep"},
        {"a['b'][0]", "10"},
        {"['a'].b[1][\"c\"]", "deep"},
        {"$_v1", "identifier"},
        // An index on an object names the member spelled by its decimal text.
        {"[0]", "zero"},
        {"[12]", "twelve"},
        {"['12']", "twelve"},
        // A quoted name in plain decimal form selects an array element.
        {"['list']['1']", "2"},
        {"['x y']", "spaced"},
        {R"(['q\''])", "quoted"},
        {R"(["q'"])", "quoted"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.get_text(path), text);
    }
}

// count tells the three outcomes apart: a value (its size), nothing selected (-2) and a path that
// cannot be followed (0).
TEST_F(JsonPathTest, SelectsNothingWhereNoMemberOrElementIs) {
    const std::vector<const char*> selects_nothing = {
        "['list'][3]",     "['list'][4294967295]", "['list']['01']",     "['list']['-1']",
        "['list']['1.0']", "['list'].length",      "['list']['length']", "['s'].length",
        "['s'][0]",        "['a'].__proto__",      "['a'].constructor",  "['a']['toJSONString']",
        "['missing']",     "a.b[1].missing",
    };
    for (const char* path : selects_nothing) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.count(path), -2);
        EXPECT_EQ(page.get_text(path), "");
    }
}

TEST_F(JsonPathTest, MalformedPathsCannotBeFollowed) {
    const std::vector<const char*> malformed = {
        "a..b",         "a.",
        ".a",           "a[",
        "a[]",          "a[b]",
        "a['b'",        "a['b]",
        "list[01]",     "list[-1]",
        "list[1.5]",    "list[ 1 ]",
        "a b",          "a.b ",
        "a;b",          "a()",
        "1a",           "a['b']x",
        R"(a['\x62'])", "a=1",
        "['a']]",       "a.b[1].c.length()",
    };
    for (const char* path : malformed) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.count(path), 0);
        EXPECT_EQ(page.type_of(path), JsonValueType::Other);
        EXPECT_EQ(page.get_text(path), "");
    }
}

TEST_F(JsonPathTest, StepsFromNullOrNoValueCannotBeFollowed) {
    EXPECT_EQ(page.count("['n']"), -2);
    EXPECT_EQ(page.count("['n'].x"), 0);
    EXPECT_EQ(page.count("['missing'].x"), 0);
    // A scalar has no members: stepping into one selects nothing but can be followed.
    EXPECT_EQ(page.count("['s'].x"), -2);
    EXPECT_EQ(page.count("['s'].x.y"), 0);
}

TEST_F(JsonPathTest, JoiningsDifferOnALeadingBracket) {
    EXPECT_EQ(page.count("['list']"), 3);
    EXPECT_EQ(page.count("list"), 3);
    EXPECT_EQ(page.type_of("list"), JsonValueType::Array);
    EXPECT_EQ(page.type_of("['list']"), JsonValueType::Other);
    EXPECT_EQ(page.get_element_text(1, "list"), "2");
    EXPECT_EQ(page.get_element_text(1, "['list']"), "");
    EXPECT_EQ(page.get_member_number("['list']"), 0);
    EXPECT_EQ(page.get_member_number("list[2]"), 3);
}

}  // namespace
}  // namespace vantoq::json
