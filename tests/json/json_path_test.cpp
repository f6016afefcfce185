/*
 * Fixes the path syntax by running tables of paths against parsed documents: which spellings reach
 * a value, which select nothing and which are refused. get_text returns "" for both kinds of miss,
 * so the tests turn to count, and to type_of where a count of 0 could also be a real value. The
 * fixture tests share one page text, parsed afresh for each test; the tests for long indexes and
 * for quoted or GBK names bring their own documents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_object.h"
#include "util/gbk_literal.h"

namespace vantoq::json {
namespace {

using namespace vantoq::util::literals;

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
    // Inside single quotes the name q' needs a backslash before its quote; inside double quotes it
    // does not.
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
    // No built-in property is visible: length, constructor and the like are looked up as ordinary
    // names. Quoted '01', '-1' and '1.0' are names as well, as only plain decimal text selects an
    // element.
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
    // A valid beginning does not help: a['b']x yields nothing although a['b'] alone selects the
    // array. \x62 would spell b, but that escape is refused.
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
        // Scalars and empty containers count 0 as well; Other is what shows that the path was
        // refused.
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
    // x on the string gives no value, and the second step has nothing to start from, so -2 turns
    // into 0.
    EXPECT_EQ(page.count("['s'].x.y"), 0);
}

TEST_F(JsonPathTest, JoiningsDifferOnALeadingBracket) {
    EXPECT_EQ(page.count("['list']"), 3);
    EXPECT_EQ(page.count("list"), 3);
    EXPECT_EQ(page.type_of("list"), JsonValueType::Array);
    // type_of, get_element_text and get_member_number put a dot before the path, and .['list'] is
    // malformed; list[2] works because its bracket is not at the start.
    EXPECT_EQ(page.type_of("['list']"), JsonValueType::Other);
    EXPECT_EQ(page.get_element_text(1, "list"), "2");
    EXPECT_EQ(page.get_element_text(1, "['list']"), "");
    EXPECT_EQ(page.get_member_number("['list']"), 0);
    EXPECT_EQ(page.get_member_number("list[2]"), 3);
}

// An index step names what its decimal text names; past 15 digits the text is that of the nearest
// double, so neighbouring indexes may name one member.
TEST(JsonPathIndexTest, IndexStepsSpellTheirNumber) {
    JsonObject page;
    ASSERT_TRUE(page.parse(R"({"0": "zero", "123456789012345": "15 digits",
        "1234567890123456": "16 digits", "9007199254740992": "two to the 53",
        "100000000000000000000": "ten to the 20", "1e+21": "ten to the 21",
        "list": ["a", "b"]})"));
    // 9007199254740993 has no double of its own and rounds to 9007199254740992, so both name one
    // member. Twenty-one nines round to 10 to the 21, spelled 1e+21, whereas 10 to the 20 is still
    // written in digits.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"[0]", "zero"},
        {"[123456789012345]", "15 digits"},
        {"[1234567890123456]", "16 digits"},
        {"[9007199254740992]", "two to the 53"},
        {"[9007199254740993]", "two to the 53"},
        {"[100000000000000000000]", "ten to the 20"},
        {"[1000000000000000000000]", "ten to the 21"},
        {"[999999999999999999999]", "ten to the 21"},
        {"['list'][1]", "b"},
        {"list[0]", "a"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.get_text(path), text);
    }
    for (const char* path : {"['list'][2]", "['list'][4294967295]", "['list'][123456789012345]",
                             "['list'][1000000000000000000000]", "[12]"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.count(path), -2);
    }
    // A leading zero makes the step malformed, hence 0 and not -2, even for [00].
    for (const char* path : {"[00]", "[01]", "['list'][00]", "['list'][010]"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.count(path), 0);
    }
}

TEST(JsonPathNameTest, QuotedNamesGbkNamesAndTheEndOfAPath) {
    JsonObject page;
    ASSERT_TRUE(page.parse(R"({"x\"y": {"z": "escaped"}, "b\\c": "backslash", "标'题": "视频",
        "键": {"值": [1, 2]}, "list": [1, 2, 3]})"_gbk));
    // The explicit lengths 6 and 2 keep the NUL and what follows it in the string. If the [ after
    // list were read, the path would be malformed and give "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(["x\"y"]['z'])", "escaped"},
        {R"(['x"y'].z)", "escaped"},
        {R"(['b\\c'])", "backslash"},
        {R"(['标\'题'])"_gbk, "视频"_gbk},
        {"键.值[1]"_gbk, "2"},
        {"['键']['值'][0]"_gbk, "1"},
        // A path ends at its first NUL, as every text does.
        {std::string("list\0[", 6), "[1,2,3]"},
        {"['键']"_gbk + std::string("\0x", 2), R"({"值":[1,2]})"_gbk},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.get_text(path), text);
    }
    // Each path holds a raw line break, inside or after the quotes, or an unfinished \x; a
    // well-formed path to a missing name would count -2.
    for (const std::string& path : {std::string("['b\\c'\n]"), "['键\n']"_gbk,
                                    std::string("['bc\r']"), std::string("['b\\x']")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.count(path), 0);
    }
}

}  // namespace
}  // namespace vantoq::json
