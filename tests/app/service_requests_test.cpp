/*
 * Feeds url_value a table of GBK strings and compares each result with its exact percent-encoded
 * form, down to the empty string.
 */
#include "app/service_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "util/encoding.h"

namespace vantoq::app {
namespace {

TEST(UrlValueTest, KeepsUnreservedCharactersAndEncodesTheRestAsUtf8) {
    const struct {
        // GBK bytes go in, but 小明 must come out as UTF-8, three escapes per character.
        std::string gbk;
        const char* expected;
    } cases[] = {
        {"douyin", "douyin"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b=c?d/e#f", "a%26b%3Dc%3Fd%2Fe%23f"},
        {"TLsig\n", "TLsig%0A"},
        {"1 2+3%", "1%202%2B3%25"},
        {"\"x\"", "%22x%22"},
        {util::utf8_to_gbk("小明"), "%E5%B0%8F%E6%98%8E"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_value(c.gbk), c.expected) << c.gbk;
    }
}

}  // namespace
}  // namespace vantoq::app
