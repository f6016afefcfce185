#include "app/list_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoq::app {
namespace {

// The paths that the workers read an item's fields with, as whole texts: each must reach the
// document exactly as written here.
TEST(ListItemPathTest, JoinsTheItemAndThePathWithinItIntoOnePath) {
    const struct {
        int32_t index;
        const char* within_item;
        const char* expected;
    } cases[] = {
        {0, ".video['play_addr'].uri", "['aweme_list'][0].video['play_addr'].uri"},
        {20, ".video['dynamic_cover']['url_list'][0]",
         "['aweme_list'][20].video['dynamic_cover']['url_list'][0]"},
        {7, "['aweme_id']", "['aweme_list'][7]['aweme_id']"},
        {1, ".desc", "['aweme_list'][1].desc"},
        {12, "['share_info']['share_desc']", "['aweme_list'][12]['share_info']['share_desc']"},
        {0, ".music['play_url'].uri", "['aweme_list'][0].music['play_url'].uri"},
        {0, "['text_extra'][1]['hashtag_name']",
         "['aweme_list'][0]['text_extra'][1]['hashtag_name']"},
        {99999, "", "['aweme_list'][99999]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_item_path(c.index, c.within_item), c.expected);
    }
}

}  // namespace
}  // namespace vantoq::app
