/*
 * Checks JsonObject from the outside: GBK text goes in through parse() or set_member_json(), and
 * comes out through to_json() or through getters that take a path. What is written follows the
 * number and escape forms of JavaScript, while parsing accepts strict JSON and no script. A
 * refused text leaves the document as null instead of keeping what it held before. The later tests
 * push size and depth to their bounds, where neither reading nor writing may exhaust the call
 * stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_object.h"
#include "util/encoding.h"
#include "util/gbk_literal.h"

namespace vantoq::json {
namespace {

using namespace vantoq::util::literals;

// The result of parse() is not looked at here: a refused text comes back as "null" and so fails
// the caller's comparison.
std::string round_trip(const std::string& json_text) {
    JsonObject document;
    document.parse(json_text);
    return document.to_json();
}

TEST(JsonTextTest, NumbersInScriptForm) {
    // The digits are the shortest that read back as the same double, padded with zeros:
    // 18446744073709551615 is stored as 2^64 and written 18446744073709552000. Plain notation runs
    // from 0.000001 up to below 1e21, and an exponent is used beyond either end.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"18", "18"},
        {"18.0", "18"},
        {"-0", "0"},
        {"0.1", "0.1"},
        {"-1.25", "-1.25"},
        {"123e-2", "1.23"},
        {"1E2", "100"},
        {"123456789012345678", "123456789012345680"},
        {"18446744073709551615", "18446744073709552000"},
        {"1e20", "100000000000000000000"},
        {"1e21", "1e+21"},
        {"1.5e300", "1.5e+300"},
        {"0.000001", "0.000001"},
        {"1e-7", "1e-7"},
        {"2.5e-7", "2.5e-7"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
    };
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(round_trip(text), written);
    }
}

TEST(JsonTextTest, StringEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("a\"b\\c\/d")", R"("a\"b\\c/d")"},
        {R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
        {R"("\u0001\u001f\u0020")", R"("\u0001\u001f ")"},
        {R"("\u007e\u007f\u009f")", R"("~\u007f\u009f")"},
        {R"("\u00ad\u0600\u0604\u070f\u17b4\u17b5")", R"("\u00ad\u0600\u0604\u070f\u17b4\u17b5")"},
        {R"("\u200c\u200f\u2028\u202f\u2060\u206f\ufeff\ufff0\uffff")",
         R"("\u200c\u200f\u2028\u202f\u2060\u206f\ufeff\ufff0\uffff")"},
        // Just outside the escaped set: written as the characters, "?" where GBK lacks them.
        {R"("\u0605\u2030\ufefe\ufeff\uffef\u2070")", "\"?\xA1\xEB?\\ufeff??\""},
        {R"("中文 \u4e2d")", "\"中文 中\""_gbk},
    };
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(text);
        // The table is UTF-8 like this source, but JsonObject takes and gives GBK. Text in plain
        // ASCII is the same in both.
        EXPECT_EQ(round_trip(util::utf8_to_gbk(text)), written);
    }
}

TEST(JsonTextTest, MembersKeepDocumentOrder) {
    // A JavaScript engine would move names that look like integers to the front, "2" before "10".
    // Here they stay where the text has them.
    EXPECT_EQ(round_trip(R"({"b": 1, "a": 2, "10": 3, "2": 4})"), R"({"b":1,"a":2,"10":3,"2":4})");
    // A repeated name keeps its first place and its last value.
    EXPECT_EQ(round_trip(R"({"a": 1, "b": 2, "a": 3})"), R"({"a":3,"b":2})");
    EXPECT_EQ(round_trip(R"({"a": {"x": 1, "x": [2]}, "c": [{}, []]})"),
              R"({"a":{"x":[2]},"c":[{},[]]})");
}

TEST(JsonTextTest, StrictParseRejects) {
    // Several rows are valid script though not JSON, such as comments, calls, assignments and
    // single quotes. They must be refused, not evaluated.
    const std::vector<const char*> not_json = {
        "[1,]",
        R"({"a": 1,})",
        "[01]",
        "[-01]",
        "+1",
        ".5",
        "1.",
        "1e",
        "[1e400]",
        "\"a\tb\"",
        "\"a\nb\"",
        R"({'a': 1})",
        "{a: 1}",
        "[1 2]",
        "[1]x",
        "NaN",
        "Infinity",
        "undefined",
        "tru",
        "[",
        "]",
        R"({"a"})",
        R"("\x41")",
        R"("\u12")",
        "// note\n1",
        "/* note */ 1",
        R"({"a": f()})",
        "da = 1",
        "(function(){})()",
        "[1];[2]",
    };
    for (const char* text : not_json) {
        SCOPED_TRACE(text);
        JsonObject document;
        EXPECT_FALSE(document.parse(text));
        EXPECT_EQ(document.to_json(), "null");
        // Reading a member of the null document gives an empty text and no error.
        EXPECT_EQ(document.get_text("a"), "");
    }
}

TEST(JsonTextTest, NulInAStringEndsItsText) {
    JsonObject page;
    page.parse(R"({"desc": "ab\u0000cd", "list": ["x\u0000y"]})");
    EXPECT_EQ(page.get_text("['desc']"), "ab");
    EXPECT_EQ(page.get_element_text(0, "list"), "x");
    // As JSON text the NUL is written as its escape, so nothing is lost there.
    EXPECT_EQ(page.get_text("['desc']", true), R"("ab\u0000cd")");
    // An empty path means the object itself, which here is the string, cut at its NUL as well.
    EXPECT_EQ(page.get_object("desc").get_text(""), "ab");
}

TEST(JsonTextTest, GbkOnBothSides) {
    JsonObject page;
    // The two escapes are the halves of one character, U+1F600. GBK lacks it, so the pair reads as
    // a single "?".
    ASSERT_TRUE(page.parse(R"({"标题": "视频", "emoji": "a\ud83d\ude00b"})"_gbk));
    EXPECT_EQ(page.get_text("['标题']"_gbk), "视频"_gbk);
    // A bare name and the bracketed, quoted form reach the same member.
    EXPECT_EQ(page.get_text("标题"_gbk), "视频"_gbk);
    EXPECT_EQ(page.get_text("['emoji']"), "a?b");
    EXPECT_EQ(page.to_json(), R"({"标题":"视频","emoji":"a?b"})"_gbk);
    std::vector<std::string> names;
    page.member_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"标题"_gbk, "emoji"}));
}

// A text cut between the halves of a character is still JSON: the lone half reads as "?".
TEST(JsonTextTest, LoneSurrogateEscapesReadAsUnknownCharacters) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"("ab\ud83d")", "ab?"},      {R"("\ude00x")", "?x"},
        {R"("\uD83D\u0041")", "?A"},   {R"("\ud83d\ud83d\ude00")", "??"},
        {R"("\\ud83d")", R"(\ud83d)"}, {R"("\"\ud800")", "\"?"},
    };
    for (const auto& [text, read] : cases) {
        SCOPED_TRACE(text);
        JsonObject page;
        ASSERT_TRUE(page.parse(std::string(R"({"desc": )") + text + R"(, "max_cursor": 1})"));
        EXPECT_EQ(page.get_text("['desc']"), read);
        // A member after the string shows that reading went on at the right place.
        EXPECT_EQ(page.get_text("['max_cursor']"), "1");
    }
}

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonTextTest, NestingIsBounded) {
    JsonObject document;
    EXPECT_TRUE(document.parse(nested_arrays(512)));
    EXPECT_EQ(document.to_json(), nested_arrays(512));
    EXPECT_FALSE(document.parse(nested_arrays(513)));
    // The refused text also wiped the 512 levels parsed before it.
    EXPECT_EQ(document.to_json(), "null");
    // Far deeper than any call stack holds: refused without being built.
    EXPECT_FALSE(document.parse(std::string(1'000'000, '[')));
    EXPECT_FALSE(document.parse(std::string(1'000'000, '{')));
}

TEST(JsonTextTest, SizeIsBounded) {
    constexpr std::size_t kLimit = 64 * 1024 * 1024;
    // One digit and spaces up to exactly 64 MiB: the limit is on the bytes of the text, blanks
    // included, and not on the size of the value.
    std::string text = "1" + std::string(kLimit - 1, ' ');
    JsonObject document;
    EXPECT_TRUE(document.parse(text));
    text += ' ';
    EXPECT_FALSE(document.parse(text));
    EXPECT_EQ(document.to_json(), "null");
}

// Edits can nest a document deeper than any text may; writing it must not recurse.
TEST(JsonTextTest, WritesADocumentDeeperThanTheCallStack) {
    constexpr std::size_t kChunk = 500;
    constexpr std::size_t kChunks = 400;
    std::string chunk;
    // Starts at 1 because the innermost object is the {} added below, so a chunk is 500 objects
    // deep and stays within the 512 that a text may have.
    for (std::size_t i = 1; i < kChunk; ++i) {
        chunk += R"({"a":)";
    }
    chunk += "{}" + std::string(kChunk - 1, '}');

    JsonObject document;
    std::string path = "a";
    for (std::size_t i = 0; i < kChunks; ++i) {
        // Each chunk goes into the innermost empty object of the one before. After 500 further
        // steps the path names a member that this object does not have yet, which is where the
        // next chunk is set.
        document.set_member_json(path, chunk);
        for (std::size_t j = 0; j < kChunk; ++j) {
            path += ".a";
        }
    }
    const std::size_t nested = kChunk * kChunks;
    std::string expected;
    for (std::size_t i = 0; i < nested; ++i) {
        expected += R"({"a":)";
    }
    expected += "{}" + std::string(nested, '}');
    // Compared inside EXPECT_TRUE, because a failing EXPECT_EQ would print two texts of about 1.2
    // million characters.
    EXPECT_TRUE(document.to_json() == expected);
    // Without its last ".a" the path leads to the innermost object. With it, the path names a
    // missing member, whose type is Null.
    EXPECT_EQ(document.type_of(path.substr(0, path.size() - 2)), JsonValueType::Object);
    EXPECT_EQ(document.type_of(path), JsonValueType::Null);
    // Too deep to be read back as a text.
    EXPECT_EQ(document.get_object("a").to_json(), "null");
}

}  // namespace
}  // namespace vantoq::json
