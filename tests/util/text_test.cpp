#include "util/text.h"

#include <gtest/gtest.h>

#include "util/gbk_literal.h"

namespace vantoq::util {
namespace {

using namespace literals;

struct FindCase {
    std::string text;
    std::string sought;
    int32_t start;
    bool ignore_case;
    int32_t expected;
};

TEST(FindText, StepsOverDoubleByteCharactersAndHonoursStartAndCase) {
    const std::string middle = "\xB0\x41";  // a GBK character whose trail byte is "A"
    const FindCase cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", -5, false, 3},
        {"abc", "x", 1, false, -1},
        {middle, "A", 1, false, -1},       // no match inside a character
        {middle + "A", "A", 1, false, 3},  // but right after it
        {"\xB0", "\xB0", 1, false, -1},    // a lone lead byte at the end ends the search
        {"abC", "c", 1, true, 3},
        {"abC", "c", 1, false, -1},
        {"\xC4\xE3", "\xE4", 1, true, -1},  // folding touches ASCII letters only
        {"abc", "", 2, false, 1},           // empty sought text in a non-empty region
        {"abc", "", 4, false, -1},          // start past the end leaves no region
        {"", "", 1, false, -1},
        {"ab", "abc", 1, false, -1},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(find_text(c.text, c.sought, c.start, c.ignore_case), c.expected)
            << c.text << " / " << c.sought << " from " << c.start;
    }
}

// The search one character at a time, as the fast one must find.
int32_t find_by_characters(std::string_view text, std::string_view sought, int32_t start) {
    for (std::size_t i = std::size_t(start - 1); i < text.size();) {
        const bool lead = static_cast<unsigned char>(text[i]) >= 0x80;
        if (lead && i + 1 == text.size()) {
            break;
        }
        if (text.substr(i, sought.size()) == sought && text.size() - i >= sought.size()) {
            return int32_t(i + 1);
        }
        i += lead ? 2 : 1;
    }
    return -1;
}

TEST(FindText, FindsWhatACharacterByCharacterSearchFinds) {
    // Texts of ASCII runs and double-byte characters whose trail bytes look like the ASCII around
    // them, so a match inside a character or across a run's end would show.
    const char pieces[][3] = {"a", "b", "A", "\xB0\x61", "\xB0\x62", "\xC4\xE3", "\x81"};
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::uint32_t n = next(12); n > 0; --n) {
            text += pieces[next(7)];
        }
        std::string sought;
        for (std::uint32_t n = 1 + next(3); n > 0; --n) {
            sought += pieces[next(7)];
        }
        const int32_t start = 1 + int32_t(next(std::uint32_t(text.size()) + 1));
        const int32_t expected =
            start > int32_t(text.size()) ? -1 : find_by_characters(text, sought, start);
        ASSERT_EQ(find_text(text, sought, start), expected)
            << text << " / " << sought << " from " << start;
    }
}

TEST(TextBefore, CutsInFrontOfTheSeparator) {
    EXPECT_EQ(text_before("Content-Type: text/html", ": "), "Content-Type");
    EXPECT_EQ(text_before("Content-Type", ": "), "");
    EXPECT_EQ(text_before(": x", ": "), "");
    EXPECT_EQ(text_before("abc", ""), "");
    EXPECT_EQ(text_before("a:b:c", ":", 3), "a:b");
    EXPECT_EQ(text_before("a:b:c", ":", 0), "a");
    EXPECT_EQ(text_before("name[3]", "["), "name");
}

TEST(TextBetween, ReadsQuoteMarkersAndFindsTheRightDelimiterAfterTheLeft) {
    const std::string uid_left = "uid#引号: #引号"_gbk;
    const std::string quote = "#引号"_gbk;
    EXPECT_EQ(text_between(R"({"uid": "123", "x": 1})", uid_left, quote), "123");
    EXPECT_EQ(text_between("abc", "x", "c"), "");
    EXPECT_EQ(text_between(";a=1", "a=", ";"), "");
    EXPECT_EQ(text_between("ab", "a", "b"), "");
    EXPECT_EQ(text_between("abc", "a", ""), "");
    EXPECT_EQ(text_between("abc;", "", ";"), "abc");
    EXPECT_EQ(text_between("A=1;", "a=", ";", 1, true), "1");
    EXPECT_EQ(text_between("A=1;", "a=", ";"), "");
    EXPECT_EQ(text_between("dytk: 'x' dytk: 'token'", "dytk: '", "'", 5), "token");
    EXPECT_EQ(text_between("aXa", "a", "a"), "X");  // the right delimiter never overlaps the left
}

TEST(IsIntegerText, ComparesTheLengthWithTheValuesDecimalText) {
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"12345", true},
        {"-12", true},
        {"0", true},
        {" 12 ", true},
        {"\xA1\xA1"
         "12\xA1\xA1",
         true},
        {"+12", false},
        {"007", false},
        {"-0", false},
        {"", false},
        {"12a", false},
        {"\t12", false},
        {"\xA3\xB1\xA3\xB2", false},  // full-width "12"
        {"x", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"10000000000000000000", true},
        {"99999999999999999999999999", false},  // wraps many times without undefined behaviour
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_integer_text(c.text), c.expected) << c.text;
    }
}

TEST(NumberReading, WrapsAndReadsFullWidthForms) {
    EXPECT_EQ(to_int64("\xA3\xAD\xA3\xB7"), -7);  // full-width "-7"
    EXPECT_EQ(to_int64(" \t+42x"), 42);
    EXPECT_EQ(to_int64("18446744073709551617"), 1);
    EXPECT_EQ(to_int32("4294967297"), 1);
    EXPECT_EQ(to_int32("   "), 0);
    EXPECT_EQ(to_text(INT64_MIN), "-9223372036854775808");
}

TEST(TextPieces, TrimReplaceLeftAndMid) {
    EXPECT_EQ(trim_spaces("\xA1\xA1 a b \xA1\xA1"), "a b");
    EXPECT_EQ(trim_spaces("\xB0\xA1\xA1"), "\xB0\xA1\xA1");  // the A1 after a lead byte is no space
    EXPECT_EQ(trim_spaces(" \t "), "\t");
    EXPECT_EQ(trim_spaces("  "), "");
    EXPECT_EQ(replace_text("hh:hh:h", "hh", "HH"), "HH:HH:h");
    EXPECT_EQ(replace_text("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_text("\xB0hh", "hh", "HH"), "\xB0hh");  // "h" after a lead byte is a trail
    EXPECT_EQ(replace_text("abc", "", "x"), "abc");
    EXPECT_EQ(text_left("abc", 5), "abc");
    EXPECT_EQ(text_left("abc", 0), "");
    EXPECT_EQ(text_mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(text_mid("abc", 3, 9), "c");
    EXPECT_EQ(text_mid("abc", 4, 1), "");
    EXPECT_EQ(text_mid("abc", 0, 1), "");
}

}  // namespace
}  // namespace vantoq::util
