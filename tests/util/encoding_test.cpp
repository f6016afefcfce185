#include "util/encoding.h"

#include <gtest/gtest.h>

#include "util/gbk_literal.h"

namespace vantoq::util {
namespace {

using namespace literals;
using namespace std::string_literals;

TEST(Utf8ToGbk, ConvertsWhatGbkHasAndMarksTheRest) {
    const struct {
        std::string utf8, gbk;
    } cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
        {"plain ascii 123", "plain ascii 123"},
        {"", ""},
        {"a\0b"s, "a"},                // stops at the first NUL
        {"\xF0\x9F\x98\x80!", "?!"},   // an emoji is one "?"
        {"\xE2\x82\xAC", "\x80"},      // the euro sign of code page 936
        {"\xD6\xD0", "??"},            // GBK bytes are not UTF-8
        {"\xC0\xAF", "??"},            // overlong
        {"\xED\xA0\x80x", "???x"},     // an encoded surrogate
        {"\xE4\xB8", "?"},             // truncated sequence
        {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
        {"\xE4\xB8"
         "a",
         "?a"},  // a bad continuation is not swallowed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk) << c.utf8;
    }
}

TEST(GbkToUtf8, RoundTripsAndReplacesBrokenCharacters) {
    EXPECT_EQ(gbk_to_utf8("\xD6\xD0\xCE\xC4"
                          "ab"),
              "\xE4\xB8\xAD\xE6\x96\x87"
              "ab");
    EXPECT_EQ(gbk_to_utf8("\xD6"), "\xEF\xBF\xBD");
    EXPECT_EQ(gbk_to_utf8("\xD6\x22"), "\xEF\xBF\xBD\x22");  // a broken pair keeps its second byte
    EXPECT_EQ(gbk_to_utf8("\"\x80\""), "\"\xE2\x82\xAC\"");  // the euro sign is one byte
    EXPECT_EQ(gbk_to_utf8("\xFE\xFF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_gbk(gbk_to_utf8("查询"_gbk)), "查询"_gbk);
    EXPECT_EQ("查询"_gbk, "\xB2\xE9\xD1\xAF");
}

struct Conversion {
    std::string from, to;
};

// ASCII is copied in blocks: a character that is not ASCII, placed at every offset in and around
// a block, must come out in its place with the runs on both sides whole.
TEST(FastConversion, AsciiRunsBrokenAtEveryOffset) {
    const Conversion to_gbk[] = {
        {"\xE4\xB8\xAD", "\xD6\xD0"},  // 中
        {"\xE2\x82\xAC", "\x80"},      // the euro sign
        {"\xF0\x9F\x98\x80", "?"},     // an emoji
        {"\xFF", "?"},                 // not UTF-8
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
    };
    const Conversion to_utf8[] = {
        {"\xD6\xD0", "\xE4\xB8\xAD"},
        {"\x80", "\xE2\x82\xAC"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xD6\x7F", "\xEF\xBF\xBD\x7F"},  // a broken pair keeps its second byte
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (std::size_t offset = 0; offset <= 40; ++offset) {
        SCOPED_TRACE(offset);
        const std::string before(offset, 'a');
        for (const std::size_t tail : {0, 1, 7, 8, 15, 16, 17, 33}) {
            const std::string after(tail, 'z');
            for (const Conversion& c : to_gbk) {
                EXPECT_EQ(utf8_to_gbk(before + c.from + after), before + c.to + after) << tail;
            }
            for (const Conversion& c : to_utf8) {
                EXPECT_EQ(gbk_to_utf8(before + c.from + after), before + c.to + after) << tail;
            }
        }
    }
}

TEST(FastConversion, NulEndsTheTextAnywhereInARun) {
    for (std::size_t offset = 0; offset <= 40; ++offset) {
        const std::string before(offset, 'a');
        const std::string text = before + '\0' + std::string(40, 'b') + "\xE4\xB8\xAD";
        EXPECT_EQ(utf8_to_gbk(text), before) << offset;
        EXPECT_EQ(gbk_to_utf8(text), before) << offset;
    }
    EXPECT_EQ(utf8_to_gbk("\xE4\xB8\xAD\0\xE4\xB8\xAD"s), "\xD6\xD0");
    EXPECT_EQ(utf8_to_gbk("\xE4\xB8\0\xAD"s), "?");  // the NUL cuts the sequence short
    EXPECT_EQ(gbk_to_utf8("\xD6\0\xD0"s), "\xEF\xBF\xBD");
}

TEST(FastConversion, TruncatedSequenceAtTheEnd) {
    const Conversion to_gbk[] = {
        {"\xC3", "?"}, {"\xE4", "?"},     {"\xE4\xB8", "?"},
        {"\xF0", "?"}, {"\xF0\x9F", "?"}, {"\xF0\x9F\x98", "?"},
    };
    for (std::size_t offset = 0; offset <= 40; ++offset) {
        const std::string before(offset, 'a');
        for (const Conversion& c : to_gbk) {
            EXPECT_EQ(utf8_to_gbk(before + c.from), before + c.to) << offset;
        }
        EXPECT_EQ(gbk_to_utf8(before + "\xD6"), before + "\xEF\xBF\xBD") << offset;
    }
}

// Lone bytes grow threefold into UTF-8, past the room a Chinese text needs.
TEST(FastConversion, LoneBytesOutgrowTheFirstRoom) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string replacement = "\xEF\xBF\xBD";
    for (const std::size_t count : {1, 2, 3, 17, 1000, 100000}) {
        SCOPED_TRACE(count);
        std::string euros;
        std::string replacements;
        for (std::size_t i = 0; i < count; ++i) {
            euros += euro;
            replacements += replacement;
        }
        EXPECT_EQ(gbk_to_utf8(std::string(count, '\x80')), euros);
        EXPECT_EQ(gbk_to_utf8(std::string(count, 'a') + std::string(count, '\x80')),
                  std::string(count, 'a') + euros);
        EXPECT_EQ(gbk_to_utf8(std::string(count, '\xFF')), replacements);
        EXPECT_EQ(utf8_to_gbk(euros), std::string(count, '\x80'));
    }
}

TEST(WideConversion, KeepsTheNulUnitAndPairsSurrogates) {
    const ByteBuffer wide = multibyte_to_wide("\xF0\x9F\x98\x80");
    EXPECT_EQ(wide, (ByteBuffer{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    EXPECT_EQ(wide_to_multibyte(wide, kCodePageUtf8), "\xF0\x9F\x98\x80");
    EXPECT_EQ(wide_to_multibyte(ByteBuffer{0x3D, 0xD8, 'a', 0, 0, 0}), "?a");  // lone surrogate
    EXPECT_EQ(multibyte_to_wide(""), (ByteBuffer{0, 0}));
    EXPECT_EQ(wide_to_multibyte({}), "");
    EXPECT_EQ(bytes_data_pointer({}), nullptr);
    EXPECT_EQ(multibyte_to_wide("abc", 1252), ByteBuffer{});  // code pages the system never speaks
    EXPECT_EQ(wide_to_multibyte(multibyte_to_wide("abc"), 1252), "");
}

TEST(TextOfBytes, EndsAtTheFirstZeroByte) {
    EXPECT_EQ(text_of_bytes(ByteBuffer{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(text_of_bytes({}), "");
}

}  // namespace
}  // namespace vantoq::util
