// Paging through a list endpoint of the web API, the part that the posts, likes, music and topic
// workers share: the page requests with one cookie jar, the cursor check with its retry pause,
// and the rule that turns a list item into a row.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/endpoints.h"
#include "json/json_object.h"

namespace vantoq::app {

// The has_more texts that ask for another page: the number 1, or true, which reads as "-1".
inline constexpr char kHasMoreOne[] = "1";
inline constexpr char kHasMoreTrue[] = "-1";

struct ListPaging {
    // The URL of the page after `cursor`; "0" asks for the first page.
    std::function<std::string(const std::string& cursor)> page_url;
    // The page's cursor as text; empty when the page yields none.
    std::function<std::string(const json::JsonObject& page)> read_cursor;
    // The has_more text that asks for another page; also where the loop starts.
    std::string more_text;
    // Where an item keeps its description, from the item on (see list_item_path); none: the
    // description is neither read nor written.
    std::optional<std::string_view> description_path;
};

// The path of `within_item` in item `index` of a list page: list_item_path(2, ".desc") is
// "['aweme_list'][2].desc".
std::string list_item_path(int32_t index, std::string_view within_item);

// Lists every page, one row for each item that has a play-address URI, until has_more says no,
// a page hands back the cursor it was asked with, or the chain is stopped. `page` is left
// holding the page parsed last. Returns the number of rows added.
int64_t list_all_pages(QueryTool& tool, const Endpoints& endpoints, const ListPaging& paging,
                       json::JsonObject& page);

// The pause before a page that yielded no cursor is asked for again: it starts at 0.5 s and
// doubles up to 8 s, and "停止" ends it at once.
class RetryPause {
public:
    static constexpr std::chrono::milliseconds kFirst{500};
    static constexpr std::chrono::milliseconds kLongest{8000};

    // False when the chain was stopped before or during the pause.
    bool wait();
    void reset() { next_ = kFirst; }

private:
    std::chrono::milliseconds next_ = kFirst;
};

}  // namespace vantoq::app
