#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_object.h"
#include "util/gbk_literal.h"

namespace vantoq::json {
namespace {

using namespace vantoq::util::literals;
using namespace std::string_view_literals;

// The result of parse is not checked: it is false for "null" too, which MemberNames passes in, so
// asserting on it here would fail a text that the tests need.
JsonObject parsed(const std::string& text) {
    JsonObject document;
    document.parse(text);
    return document;
}

TEST(JsonEditTest, SetMember) {
    JsonObject document;
    std::string value;
    // An empty string passed as JSON creates an empty object and is itself rewritten to "{}", so
    // the argument is a variable that can be inspected. obj.cn is stored in this object further
    // down.
    document.set_member("obj", value, true);
    EXPECT_EQ(value, "{}");

    value = R"(say "hi" \ bye)";
    document.set_member("text", value);
    EXPECT_EQ(document.get_text("text"), value);

    value = "[1, {\"k\": true}]";
    document.set_member("json", value, true);
    value = "not json";
    document.set_member("json", value, true);  // leaves the member as it was
    value = "中文"_gbk;
    document.set_member("a.b", value);  // "a" is missing: cannot be followed
    document.set_member("obj.cn", value);
    EXPECT_EQ(document.to_json(),
              R"({"obj":{"cn":"中文"},"text":"say \"hi\" \\ bye","json":[1,{"k":true}]})"_gbk);
}

// Blank JSON text leaves a member in place but without a value, so count() is 3 while to_json()
// shows none. "a" comes first because it keeps its position from parsing.
TEST(JsonEditTest, MembersWithoutValue) {
    JsonObject document = parsed(R"({"a": 1})");
    document.set_member_json("gone", "  ");
    document.set_member_json("a", "");
    std::string white_space = " ";
    document.set_member("also", white_space, true);
    EXPECT_EQ(document.to_json(), "{}");
    EXPECT_EQ(document.count(), 3);
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(document.member_names(names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "gone", "also"}));
    EXPECT_EQ(document.get_text("gone"), "");
    EXPECT_FALSE(document.has_member("gone"));
    EXPECT_EQ(document.type_of("gone"), JsonValueType::Null);
    EXPECT_EQ(document.count("gone.deeper"), 0);
}

TEST(JsonEditTest, NumbersKeepThirteenDigits) {
    JsonObject document;
    // Numbers are stored to 13 significant digits: 1234567890123456 becomes 1234567890123000.
    // Infinity and NaN are ignored, so "inf" keeps its earlier 1 and "nan" is not created.
    document.set_member_number("n", 1234567890123456.0);
    document.set_member_number("half", 0.5);
    document.set_member_number("inf", 1.0);
    document.set_member_number("inf", std::numeric_limits<double>::infinity());
    document.set_member_number("nan", std::nan(""));
    EXPECT_EQ(document.to_json(), R"({"n":1234567890123000,"half":0.5,"inf":1})");
}

TEST(JsonEditTest, GetMemberNumberAndJson) {
    JsonObject document = parsed(R"({"n": 12.5, "t": true, "f": false, "s": "-7.25", "w": "7x",
        "z": null, "o": {"k": [1, "二"]}})"_gbk);
    // True reads as -1, and a string must be a number as a whole: "-7.25" gives -7.25, "7x" gives
    // 0. ['n'] gives 0 because the path is joined after a dot.
    const std::vector<std::pair<const char*, double>> numbers = {
        {"n", 12.5}, {"t", -1}, {"f", 0},       {"s", -7.25}, {"w", 0},
        {"z", 0},    {"o", 0},  {"missing", 0}, {"['n']", 0}, {"", 0},
    };
    for (const auto& [name, number] : numbers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(document.get_member_number(name), number);
    }
    EXPECT_EQ(document.get_member_json("o"), R"({"k":[1,"二"]})"_gbk);
    EXPECT_EQ(document.get_member_json("z"), "null");
    EXPECT_EQ(document.get_member_json("missing"), "");
}

// A push makes an array where there is none: missing becomes ["x"], and the scalar 5 is replaced
// by [] even though empty JSON text adds no element. The empty path means the whole document.
TEST(JsonEditTest, ArrayPush) {
    JsonObject document = parsed(R"({"list": [1], "scalar": 5})");
    document.array_push("x", "missing");
    document.array_push("{}", "list", true);
    document.array_push("", "list", true);
    document.array_push("not json", "list", true);
    document.array_push("", "scalar", true);
    document.array_push("y", "missing.deeper");
    EXPECT_EQ(document.to_json(), R"({"list":[1,{}],"scalar":[],"missing":["x"]})");

    JsonObject whole = parsed(R"({"a": 1})");
    whole.array_push("1", "", true);
    EXPECT_EQ(whole.to_json(), "[1]");
}

TEST(JsonEditTest, ElementReads) {
    JsonObject document = parsed(R"({"aweme_list": [{"id": 12345678901234}, "two", true]})");
    EXPECT_EQ(document.get_element_text(1, "aweme_list"), "two");
    EXPECT_EQ(document.get_element_text(2, "aweme_list"), "-1");
    EXPECT_EQ(document.get_element_text(0, "aweme_list", true), R"({"id":12345678901234})");
    EXPECT_EQ(document.get_element_text(3, "aweme_list"), "");
    EXPECT_EQ(document.get_element_text(-1, "aweme_list"), "");
    EXPECT_EQ(document.get_element_text(0, "['aweme_list']"), "");
    EXPECT_EQ(document.get_element_object(0, "aweme_list").get_text("['id']"), "12345678901234");
    EXPECT_EQ(document.get_element_object(0, "aweme_list").get_text("id"), "1.234567890123e+13");
    EXPECT_EQ(document.get_element_object(5, "aweme_list").to_json(), "");
}

TEST(JsonEditTest, SetElement) {
    JsonObject array = parsed("[1]");
    array.set_element(2, "v");
    array.set_element(0, "{\"k\": 1}", true);
    array.set_element(1, "", true);
    array.set_element(-1, "negative");
    EXPECT_EQ(array.to_json(), R"([{"k":1},null,"v"])");

    // Growth is bounded: a hostile index must not claim gigabytes.
    array.set_element(1'000'000'000, "far");
    array.set_element(3 + 65536, "just too far");
    EXPECT_EQ(array.count(), 3);
    array.set_element(3 + 65535, "last");
    EXPECT_EQ(array.count(), 3 + 65536);
    EXPECT_EQ(array.get_element_text(3 + 65535), "last");

    JsonObject object = parsed(R"({"a": 1})");
    object.set_element(7, "seven");
    EXPECT_EQ(object.to_json(), R"({"a":1,"7":"seven"})");
    // Only an array has no place for a negative index; an object names a member by its text.
    object.set_element(-1, "minus one");
    EXPECT_EQ(object.to_json(), R"({"a":1,"7":"seven","-1":"minus one"})");
    EXPECT_EQ(object.get_element_text(-1), "minus one");

    JsonObject scalar = parsed("\"s\"");
    scalar.set_element(0, "x");
    EXPECT_EQ(scalar.to_json(), "\"s\"");
}

TEST(JsonEditTest, RemoveElementSplices) {
    // A negative index counts from the end and is clamped to the start: -1 removes the last of
    // three elements, -3 and -10 both remove the first. Index 3 is past the end and removes
    // nothing.
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {0, "[2,3]"}, {2, "[1,2]"}, {3, "[1,2,3]"}, {-1, "[1,2]"}, {-3, "[2,3]"}, {-10, "[2,3]"},
    };
    for (const auto& [index, remaining] : cases) {
        SCOPED_TRACE(index);
        JsonObject array = parsed("[1,2,3]");
        array.remove_element(index);
        EXPECT_EQ(array.to_json(), remaining);
    }
    JsonObject object = parsed(R"({"0": 1})");
    object.remove_element(0);
    EXPECT_EQ(object.to_json(), R"({"0":1})");
}

TEST(JsonEditTest, RemoveIndexedWorksInPlace) {
    JsonObject document = parsed(R"({"list": [{"k": 1}, "\ud83d\ude00", 3], "a": {"b": [1, 2]},
        "text": "abc"})");
    // A member without value deep inside must survive the edit.
    document.set_member_json("list[0].k", "");
    document.remove_indexed("list[2]");
    EXPECT_EQ(document.count("['list']"), 2);
    EXPECT_EQ(document.count("['list'][0]"), 1);
    // Here -1 means the last element, although count and get_text treat list[-1] as malformed.
    document.remove_indexed("a.b[-1]");
    document.remove_indexed("text[0]");
    document.remove_indexed("list");
    EXPECT_EQ(document.to_json(), R"({"list":[{},"?"],"a":{"b":[1]},"text":"abc"})");

    // The three members become four while has_member stays false: the call leaves a member without
    // a value.
    document.remove_indexed("missing[0]");
    EXPECT_EQ(document.count(), 4);
    EXPECT_FALSE(document.has_member("missing"));
}

// A name or path ends at its first NUL like every text, so a name that is empty up to there is
// as malformed as the empty name, and what follows the NUL is never read.
TEST(JsonEditTest, NamesAndPathsEndAtTheirFirstNul) {
    const struct {
        const char* operation;
        const char* document;
        std::function<std::string(JsonObject&)> run;
        std::string result;
        std::string written;
    } cases[] = {
        {"set_member", R"({"k":1})",
         [](JsonObject& d) {
             std::string value = "x";
             d.set_member("\0a"sv, value);
             return value;
         },
         "x", R"({"k":1})"},
        {"set_member as JSON", R"({"k":1})",
         [](JsonObject& d) {
             std::string value = "[1]";
             d.set_member("\0a"sv, value, true);
             return value;
         },
         "[1]", R"({"k":1})"},
        {"set_member_json", R"({"k":1})",
         [](JsonObject& d) {
             d.set_member_json("\0a"sv, "2");
             return "";
         },
         "", R"({"k":1})"},
        {"set_member_json on no value", "",
         [](JsonObject& d) {
             d.set_member_json("\0a"sv, "2");
             return "";
         },
         "", ""},
        {"set_member_number", R"({"k":1})",
         [](JsonObject& d) {
             d.set_member_number("\0a"sv, 3);
             return "";
         },
         "", R"({"k":1})"},
        {"remove_indexed", "[1,2]",
         [](JsonObject& d) {
             d.remove_indexed("\0[0]"sv);
             return "";
         },
         "", "[1,2]"},
        {"remove_indexed on no value", "",
         [](JsonObject& d) {
             d.remove_indexed("\0[0]"sv);
             return "";
         },
         "", ""},
        {"remove_indexed, index after the NUL", R"({"k":[1,2]})",
         [](JsonObject& d) {
             d.remove_indexed("k\0[0]"sv);
             return "";
         },
         "", R"({"k":[1,2]})"},
        {"has_member", R"({"k":1})",
         [](JsonObject& d) { return d.has_member("\0k"sv) ? "true" : "false"; }, "false",
         R"({"k":1})"},
        {"get_member_json", R"({"k":1})", [](JsonObject& d) { return d.get_member_json("\0k"sv); },
         "", R"({"k":1})"},
        {"get_member_number", "5",
         [](JsonObject& d) { return std::to_string(int(d.get_member_number("\0"sv))); }, "0", "5"},
        // Up to the NUL the text is a name or path like any other.
        {"set_member before a NUL", R"({"k":1})",
         [](JsonObject& d) {
             std::string value = "x";
             d.set_member("k\0.y"sv, value);
             return value;
         },
         "x", R"({"k":"x"})"},
        {"remove_indexed before a NUL", R"({"k":[1,2]})",
         [](JsonObject& d) {
             d.remove_indexed("k[1]\0[0]"sv);
             return "";
         },
         "", R"({"k":[1]})"},
        // A path that is empty up to its NUL names the document, as the empty path does.
        {"array_push", "[1]",
         [](JsonObject& d) {
             d.array_push("x", "\0a"sv);
             return "";
         },
         "", R"([1,"x"])"},
        {"get_element_text", "[1,2]", [](JsonObject& d) { return d.get_element_text(1, "\0a"sv); },
         "2", "[1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        JsonObject document = parsed(c.document);
        EXPECT_EQ(c.run(document), c.result);
        EXPECT_EQ(document.to_json(), c.written);
    }
}

TEST(JsonEditTest, ResetSetValueAndClear) {
    JsonObject document = parsed("[1]");
    document.reset(JsonValueType::Null);
    EXPECT_EQ(document.to_json(), "{}");
    document.reset(JsonValueType::Array);
    EXPECT_EQ(document.to_json(), "[]");
    // Resetting to String changes nothing, so the [] of the previous reset is still there.
    document.reset(JsonValueType::String);
    EXPECT_EQ(document.to_json(), "[]");

    document.set_value("[true]", true);
    EXPECT_EQ(document.to_json(), "[true]");
    document.set_value("", true);
    document.set_value("not json", true);
    EXPECT_EQ(document.to_json(), "[true]");
    document.set_value("[true]");
    EXPECT_EQ(document.to_json(), R"("[true]")");
    document.clear();
    EXPECT_EQ(document.to_json(), "{}");
}

TEST(JsonEditTest, HasMember) {
    JsonObject document = parsed(R"({"n": null, "z": 0, "e": "", "o": {"k": false}})");
    // A null member counts as absent, while 0, "" and false count as present.
    EXPECT_FALSE(document.has_member("n"));
    EXPECT_TRUE(document.has_member("z"));
    EXPECT_TRUE(document.has_member("e"));
    EXPECT_TRUE(document.has_member("o.k"));
    EXPECT_FALSE(document.has_member("missing"));
    EXPECT_FALSE(document.has_member("missing.k"));
    EXPECT_FALSE(document.has_member("['z']"));
}

TEST(JsonEditTest, MemberNames) {
    // The stale entry shows that the output vector is emptied first, even when the document is
    // null. Names come in document order, b before a, and an array lists its indexes as text.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(parsed(R"({"b": 1, "a": {"x": 1}})").member_names(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(parsed("[4, 5, 6]").member_names(names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(parsed(R"({"b": 1, "a": {"x": 1}})").member_names(names, "['a']"), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"x"}));
    EXPECT_EQ(parsed("{}").member_names(names), 0);
    EXPECT_TRUE(names.empty());
    names = {"stale"};
    EXPECT_EQ(parsed("null").member_names(names), 0);
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace vantoq::json
