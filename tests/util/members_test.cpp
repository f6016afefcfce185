/*
 * Checks how text is taken apart into members or characters, how repeated members are dropped and
 * how a member is looked up. Tables and direct comparisons pin the edges: empty text, empty
 * separators, trailing separators and double-byte characters. A byte pair that forms one character
 * is never split, even if its second byte equals the separator.
 */
#include "util/members.h"

#include <gtest/gtest.h>

namespace vantoq::util {
namespace {

TEST(DedupeMembers, KeepsFirstOccurrencesInOrder) {
    const struct {
        std::string text, separator;
        // When false, each character is a member and the separator only joins the result: "banana"
        // with "," gives "b,a,n".
        bool by_separator;
        std::string expected;
    } cases[] = {
        {"a;b;a", ";", true, "a;b"},
        {"a;b;", ";", true, "a;b"},
        {";a", ";", true, ";a"},
        {"a;;b;;c", ";", true, "a;;b;c"},
        {"", ";", true, ""},
        {"abc", "", true, "abc"},
        {"banana", ",", false, "b,a,n"},
        {"banana", "", false, "ban"},
        {"a=1; b=2; a=1", "; ", true, "a=1; b=2"},
        {"a=1; ; b=2; ; c", "; ", true, "a=1; ; b=2; c"},
        {"\xB0;\xB0;x;", ";", true, "\xB0;\xB0;x"},  // no cut at the trail byte of B0 3B
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dedupe_members(c.text, c.separator, c.by_separator), c.expected) << c.text;
    }
}

TEST(SplitMembers, KeepsInnerEmptyMembersAndDropsATrailingOne) {
    EXPECT_EQ(split_members("a;;b;", ";"), (TextArray{"a", "", "b"}));
    // The empty member before the separator stays; the one after it is dropped.
    EXPECT_EQ(split_members(";", ";"), (TextArray{""}));
    EXPECT_EQ(split_members("", ";"), TextArray{});
    EXPECT_EQ(split_members("ab", ""), (TextArray{"ab"}));
    EXPECT_EQ(split_members("a\xB0", ";"), (TextArray{"a\xB0"}));
}

TEST(SplitCharacters, CountsCrLfAndDoubleByteCharacters) {
    const struct {
        std::string text;
        TextArray expected;
    } cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"\r\r\n", {"\r", "\r\n"}},
        {"\n\r", {"\n", "\r"}},
        {"\xB0\xA1"
         "A",
         {"\xB0\xA1", "A"}},
        {"\xB0"
         "A",
         {"\xB0"
          "A"}},
        {"A\xB0", {"A", "\xB0"}},
        {"\x80"
         "A",
         {"\x80", "A"}},
    };
    for (const auto& c : cases) {
        // The old entry must be gone afterwards, even for empty text.
        TextArray characters{"stale"};
        EXPECT_EQ(split_characters(c.text, characters), int32_t(c.expected.size()));
        EXPECT_EQ(characters, c.expected);
    }
}

TEST(IndexOfText, FindsTheFirstEqualMember) {
    // Positions count from 1, and the empty member can be found like any other.
    const TextArray items{"a", "b", "a", ""};
    EXPECT_EQ(index_of_text(items, "a"), 1);
    EXPECT_EQ(index_of_text(items, "b"), 2);
    EXPECT_EQ(index_of_text(items, "A"), -1);
    EXPECT_EQ(index_of_text(items, ""), 4);
    EXPECT_EQ(index_of_text({}, "a"), -1);
}

}  // namespace
}  // namespace vantoq::util
