/*
 * Walks a cursor-paged list and turns its items into rows of the window's list. list_all_pages
 * loads a page, takes its cursor and passes the items one by one to add_item_row, which makes a
 * further request for each item that has a play-address URI. The cookie jar, the row count and the
 * retry pause live for the whole run, across pages. A stop is looked for between pages and during
 * the pause, not between the items of a page.
 */
#include "app/list_pages.h"

#include <algorithm>
#include <thread>

#include "app/service_requests.h"
#include "app/video_row.h"
#include "util/encoding.h"
#include "util/text.h"
#include "web/cookies.h"
#include "web/http_request.h"

namespace vantoq::app {
namespace {

constexpr std::string_view kItemList = "['aweme_list']";

void load_page(const std::string& url, web::CookieJar& cookies, json::JsonObject& page) {
    std::string request_headers(kMobileBrowserUserAgent);
    const util::ByteBuffer body = web::http_request_winhttp({.url = url,
                                                             .method = web::HttpMethod::Get,
                                                             .cookie_jar = &cookies,
                                                             .request_headers = &request_headers});
    // Converted to GBK before parsing, so the texts read from the page, descriptions included, are
    // GBK like the program's own literals.
    page.parse(util::utf8_to_gbk(util::text_of_bytes(body)));
}

// Item `index` of the page becomes a row unless it has no play-address URI.
void add_item_row(QueryTool& tool, const Endpoints& endpoints, const ListPaging& paging,
                  const json::JsonObject& page, int32_t index, int64_t& row_count) {
    const std::string uri = page.get_text(list_item_path(index, ".video['play_addr'].uri"));
    if (uri.empty()) {
        return;
    }
    std::optional<std::string> description;
    if (paging.description_path) {
        description = page.get_text(list_item_path(index, *paging.description_path));
    }
    std::string play_address = resolve_play_address(endpoints, uri);
    std::string cover_address =
        page.get_text(list_item_path(index, ".video['dynamic_cover']['url_list'][0]"));
    std::string item_id = page.get_text(list_item_path(index, "['aweme_id']"));

    // Counted only once an item is known to become a row, so the numbers have no gaps, and they
    // run on over pages: if item 1 of three has no URI, items 0 and 2 become rows 1 and 2.
    ++row_count;
    tool.window().list_append_row(Unit::超级列表框1,
                                  {util::to_text(row_count), std::move(item_id),
                                   std::move(description).value_or(std::string()),
                                   std::move(cover_address), std::move(play_address)});
}

}  // namespace

std::string list_item_path(int32_t index, std::string_view within_item) {
    const std::string number = util::to_text(index);
    std::string path;
    // The 2 is for the brackets around the number.
    path.reserve(kItemList.size() + number.size() + 2 + within_item.size());
    path.append(kItemList).append("[").append(number).append("]").append(within_item);
    return path;
}

int64_t list_all_pages(QueryTool& tool, const Endpoints& endpoints, const ListPaging& paging,
                       json::JsonObject& page) {
    std::string cursor = "0";
    // Starting with the text that asks for more lets the loop in for the first page, before any
    // has_more was read.
    std::string has_more = paging.more_text;
    int64_t row_count = 0;
    web::CookieJar cookies;
    RetryPause pause;
    while (has_more == paging.more_text && !chain_stop_requested()) {
        load_page(paging.page_url(cursor), cookies, page);
        const std::string next_cursor = paging.read_cursor(page);
        // Neither cursor nor has_more has changed at this point, so after the pause the same page
        // is asked for again.
        if (next_cursor.empty()) {
            if (!pause.wait()) {
                break;
            }
            continue;
        }
        pause.reset();
        const int32_t item_count = page.count(kItemList);
        for (int32_t index = 0; index < item_count; ++index) {
            add_item_row(tool, endpoints, paging, page, index, row_count);
        }
        has_more = page.get_text("['has_more']");
        if (next_cursor == cursor) {
            break;  // the same page again would only repeat its rows
        }
        cursor = next_cursor;
    }
    return row_count;
}

bool RetryPause::wait() {
    // The stop token has no way to wake a sleeper, so the pause looks at it often.
    constexpr std::chrono::milliseconds kSlice{5};
    const auto end = std::chrono::steady_clock::now() + next_;
    // Doubled after `end` is fixed, so this pause still has the old length: 500, 1000, 2000, 4000,
    // then 8000 ms each time until reset().
    next_ = std::min(next_ * 2, kLongest);
    while (!chain_stop_requested()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kSlice));
    }
    return false;
}

}  // namespace vantoq::app
