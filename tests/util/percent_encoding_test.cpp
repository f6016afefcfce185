/*
 * Encodes the same bytes under both rules and compares each result with its own column.
 */
#include "util/percent_encoding.h"

#include <gtest/gtest.h>

namespace {

using vantoq::util::percent_encode;
using vantoq::util::PercentRule;

// The rules part at the space, the reserved marks, the tilde and DEL.
TEST(PercentEncode, EachRuleKeepsItsOwnBytes) {
    // The percent sign is escaped by the first rule but kept by the second, so an existing "%20"
    // passes the second unchanged. The row with a zero byte gives its length, since a plain
    // literal would end there.
    const struct {
        std::string_view bytes;
        std::string_view value;  // AllButUnreserved
        std::string_view wire;   // SpacesControlsAndHigh
    } cases[] = {
        {"aZ09-._~", "aZ09-._~", "aZ09-._~"},
        {"a b", "a%20b", "a%20b"},
        {"?&=/#%+", "%3F%26%3D%2F%23%25%2B", "?&=/#%+"},
        {"\x01\x1F!\x7F", "%01%1F%21%7F", "%01%1F!%7F"},
        {"\xE4\xB8\xAD\xFF", "%E4%B8%AD%FF", "%E4%B8%AD%FF"},
        {std::string_view("\0x", 2), "%00x", "%00x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(c.bytes, PercentRule::AllButUnreserved), c.value) << c.bytes;
        EXPECT_EQ(percent_encode(c.bytes, PercentRule::SpacesControlsAndHigh), c.wire) << c.bytes;
    }
}

}  // namespace
