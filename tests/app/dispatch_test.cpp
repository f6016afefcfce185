/*
 * Checks how classify_input sorts an input into an account id or a kind of link, and that it asks
 * for the response headers no more often than needed.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoq::app {
namespace {

TEST(ClassifyInputTest, AsksForHeadersOnlyForLinksAndTakesTheFirstMarkerOfTheTable) {
    // In the fourth row the user marker stands before the video marker, yet a video link is
    // expected: the table's order decides, not the text's. The row in capitals shows that case
    // counts.
    const struct {
        const char* input;
        const char* headers;
        InputKind expected;
    } cases[] = {
        {"douyin", "share/video/", InputKind::AccountId},
        {"", "", InputKind::AccountId},
        {"see https://x/ here", "Location: https://h/share/video/1/\r\n", InputKind::VideoLink},
        {"https://x/", "Location: https://h/share/user/1?timestamp=2\r\nX: share/video/\r\n",
         InputKind::VideoLink},
        {"https://x/", "Location: https://h/share/user/1?timestamp=2\r\n", InputKind::UserLink},
        {"https://x/", "Location: https://h/share/music/1?a\r\n", InputKind::MusicLink},
        {"https://x/", "Location: https://h/share/challenge/1?a\r\n", InputKind::ChallengeLink},
        {"https://x/", "Location: https://h/SHARE/VIDEO/1\r\n", InputKind::UnknownLink},
        {"https://x/", "", InputKind::UnknownLink},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const InputKind kind = classify_input(c.input, [&] {
            ++asked;
            return std::string(c.headers);
        });
        EXPECT_EQ(kind, c.expected) << c.input << " / " << c.headers;
        // An account id is settled from the input alone.
        EXPECT_EQ(asked, c.expected == InputKind::AccountId ? 0 : 1) << c.input;
    }
}

}  // namespace
}  // namespace vantoq::app
