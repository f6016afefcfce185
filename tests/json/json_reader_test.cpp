/*
 * Checks read_json(), which returns an optional: empty for a refused text, otherwise a Value whose
 * strings, numbers or members are compared with what the text should mean. Several tests walk a
 * table of texts, others build theirs in a loop or from a depth, and SCOPED_TRACE names the case
 * that failed. The cases crowd around limits, with the last accepted input next to the first
 * refused one. The tests share no state, so they can run in any order.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantoq::json {
namespace {

using namespace std::string_literals;

TEST(JsonReaderTest, StringsHoldWellFormedUtf8Only) {
    // The accepted rows are the ends of each sequence length: U+0080 and U+07FF, U+0800 and
    // U+FFFF, U+10000 and U+10FFFF, with U+D7FF and U+E000 on either side of the surrogates. The
    // refused rows step just past them: C1 BF is an overlong U+007F, ED A0 80 is the surrogate
    // U+D800 and F4 90 80 80 would be U+110000. Some literals are split because a hex escape would
    // take a following "a" or "b" as one more digit.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},
        {"\xED\x9F\xBF", true},
        {"\xEE\x80\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"a\xE4\xB8\xAD"
         "b",
         true},
        {"\x80", false},
        {"\xC0\x80", false},
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xE4\xB8", false},
        {"\xE4\xB8"
         "a",
         false},
        {"\x1F", false},
    };
    for (const auto& [bytes, accepted] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // Also past a block of plain bytes, where the scan of a string goes a block at a time.
        for (const std::string& before : {""s, std::string(21, 'x')}) {
            const std::optional<Value> value = read_json("\"" + before + bytes + "\"");
            // An assertion and not an expectation, since going on would dereference an empty
            // optional.
            ASSERT_EQ(value.has_value(), accepted);
            if (accepted) {
                EXPECT_EQ(value->get<std::string>(), before + bytes);
            }
        }
    }
}

// Characters beyond ASCII are read a run at a time: every sequence of a run is checked, up to the
// closing quote, a control character or the end of the text.
TEST(JsonReaderTest, RunsOfCharactersBeyondAsciiAreCheckedThroughout) {
    // The texts carry their own quotes, because the last one has to lack its closing quote. In the
    // second row an escape splits two runs, so the reader must take up the second run correctly
    // after it.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"\"\xE4\xB8\xAD\xF0\x9F\x98\x80\xC2\xA9\"", "\xE4\xB8\xAD\xF0\x9F\x98\x80\xC2\xA9"},
        {"\"\xE4\xB8\xAD\xE6\x96\x87\\n\xE6\x96\x87\"", "\xE4\xB8\xAD\xE6\x96\x87\n\xE6\x96\x87"},
        {"\"\xE4\xB8\xAD\x80\"", std::nullopt},
        {"\"\xE4\xB8\xAD\xE6\x96\"", std::nullopt},
        {"\"\xE4\xB8\xAD\xED\xA0\x80\"", std::nullopt},
        {"\"\xE4\xB8\xAD\x1F\"", std::nullopt},
        {"\"\xE4\xB8\xAD\xE6\x96\x87", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::optional<Value> value = read_json(text);
        ASSERT_EQ(value.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(value->get<std::string>(), *expected);
        }
    }
}

TEST(JsonReaderTest, MalformedTextsAreRefused) {
    // The s suffix keeps the NUL bytes: as a plain literal, "[1,\0]" would end after the comma. A
    // byte order mark counts only at the very start and only whole, so one after a space or one
    // cut short is refused.
    const std::vector<std::string> not_json = {
        R"({"a" 1})",  R"({"a":})",     "[-]",          "[1e+]",
        "[1.5.2]",     R"(["\u12G4"])", R"("abc)",      R"("\)",
        R"("\q")",     "nulll",         "[true false]", R"({"a":1 "b":2})",
        "{1:2}",       R"({"a":1}})",   "[0x10]",       "[1] [2]",
        "\0"s,         " \0 "s,         "[1,\0]"s,      " \xEF\xBB\xBF[1]",
        "\xEF\xBB[1]", "\xEF",
    };
    for (const std::string& text : not_json) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(read_json(text).has_value());
    }
}

TEST(JsonReaderTest, ByteOrderMarkAndTrailingNul) {
    EXPECT_EQ(read_json("\xEF\xBB\xBF[1]"), Value::parse("[1.0]"));
    // A NUL after a complete value ends the text, so "garbage" is not looked at. A NUL before or
    // inside a value is refused, as the test above shows.
    EXPECT_EQ(read_json("[1] \0garbage"s), Value::parse("[1.0]"));
    // Blank text is not a refusal: the optional is filled, with a discarded value in it. Callers
    // have to check for that separately.
    EXPECT_TRUE(read_json(" \t\r\n")->is_discarded());
}

TEST(JsonReaderTest, NumbersAreDoubles) {
    // The long integers lie around the limits of 64-bit types, signed and unsigned, and must still
    // come out as the nearest double: 18446744073709551615 becomes 2^64.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"-0", 0.0},  // an integer, so without sign
        {"-0.0", -0.0},
        {"0.1", 0.1},
        {"1E+2", 100},
        {"9223372036854775807", 9223372036854775807.0},
        {"-9223372036854775808", -9223372036854775808.0},
        {"9999999999999999999", 9999999999999999999.0},
        {"-9999999999999999999", -9999999999999999999.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"18446744073709551617", 18446744073709551617.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"4.9e-324", 4.9e-324},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Value> value = read_json(c.text);
        ASSERT_TRUE(value && value->is_number_float());
        EXPECT_EQ(value->get<double>(), c.value);
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own. It is what tells "-0"
        // from "-0.0".
        EXPECT_EQ(std::signbit(value->get<double>()), std::signbit(c.value));
    }
    // Too large a number is refused, whereas one too small, such as 1e-400 above, becomes zero
    // with its sign kept.
    EXPECT_FALSE(read_json("1e400").has_value());
    EXPECT_FALSE(read_json("-1e400").has_value());
    EXPECT_FALSE(read_json("1" + std::string(400, '0')).has_value());
}

// Past a few members repeated names are found by hash: the same rule must hold there.
TEST(JsonReaderTest, RepeatedNamesInObjectsOfEverySize) {
    for (const int size : {1, 2, 13, 14, 40}) {
        SCOPED_TRACE(size);
        std::string text = "{";
        Value expected = Value::object();
        for (int i = 0; i < size; ++i) {
            text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
            // Stored as a double because dump() writes 1.0 for a double, and the dumps are
            // compared as text.
            expected["k" + std::to_string(i)] = double(i);
        }
        // The name built here has no "k", so it is a new member and not a repeat. For size 1 the
        // text is {"k0": 0, "k0": "last", "0": [], "k0": "final"}, and k0 must keep its place
        // while it takes the value "final".
        text += R"("k0": "last", ")" + std::to_string(size - 1) + R"(": [], "k0": "final"})";
        expected["k0"] = "final";
        expected[std::to_string(size - 1)] = Value::array();
        EXPECT_EQ(read_json(text)->dump(), expected.dump());
    }
}

TEST(JsonReaderTest, LoneSurrogatesInNamesToo) {
    // Each lone half, high or low, becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(read_json(R"({"\ud800": 1, "a\udc00": 2})")->dump(),
              "{\"\xEF\xBF\xBD\":1.0,\"a\xEF\xBF\xBD\":2.0}");
}

TEST(JsonReaderTest, ObjectNestingIsBoundedAsArraysAre) {
    // The number inside adds no level: nested(2) is {"a":{"a":1}}, two levels deep.
    const auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += R"({"a":)";
        }
        return text + "1" + std::string(depth, '}');
    };
    EXPECT_TRUE(read_json(nested(kMaxNesting)).has_value());
    EXPECT_FALSE(read_json(nested(kMaxNesting + 1)).has_value());
    // Arrays and objects count towards one limit, and here the empty object is the last level
    // allowed.
    EXPECT_TRUE(
        read_json(std::string(kMaxNesting - 1, '[') + "{}" + std::string(kMaxNesting - 1, ']'))
            .has_value());
}

}  // namespace
}  // namespace vantoq::json
