#include "app/user_videos_worker.h"

#include "app/list_pages.h"
#include "app/service_requests.h"
#include "app/video_row.h"
#include "util/gbk_literal.h"

namespace vantoq::app {

using namespace util::literals;

void query_user_videos(QueryTool& tool, const Endpoints& endpoints) {
    json::JsonObject page;
    const bool likes = tool.window().combo_current_selection(Unit::组合框_类型) ==
                       static_cast<int32_t>(ListKind::Likes);
    const std::string list_url = "https://" + endpoints.web_api_host +
                                 (likes ? "/web/api/v2/aweme/like/" : "/aweme/v1/aweme/post/");

    QueryState& state = tool.state();
    if (!fetch_signature(state, endpoints).empty()) {
        tool.append_log_line("成功获取sign"_gbk);
    }
    if (!fetch_dytk(state, endpoints).empty()) {
        tool.append_log_line("成功获取参数"_gbk);
    }
    tool.append_log_line("开始查询"_gbk);

    const ListPaging paging{
        .page_url =
            [&](const std::string& cursor) {
                return list_url + "?user_id=" + url_value(state.query_uid()) +
                       "&count=21&max_cursor=" + url_value(cursor) +
                       "&aid=1128&_signature=" + url_value(state.query_signature()) +
                       "&dytk=" + url_value(state.query_dytk());
            },
        .read_cursor = [](const json::JsonObject& p) { return p.get_text("['max_cursor']"); },
        .more_text = kHasMoreOne,
        .description_path = likes ? ".desc" : "['share_info']['share_desc']",
    };
    const int64_t row_count = list_all_pages(tool, endpoints, paging, page);
    tool.append_log_line(row_count == 0 ? "没有视频"_gbk : "获取完成"_gbk);
    tool.restore_step();
}

}  // namespace vantoq::app
