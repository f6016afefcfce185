#include "app/single_video_worker.h"

#include "app/service_requests.h"
#include "app/video_row.h"
#include "util/encoding.h"
#include "util/gbk_literal.h"
#include "util/text.h"
#include "web/http_request.h"

namespace vantoq::app {

using namespace util::literals;

void query_single_video(QueryTool& tool, const Endpoints& endpoints) {
    WindowPort& window = tool.window();
    const std::string link = window.edit_content(Unit::编辑框_id_uid);
    // Searched as GBK: the GBK-aware search would pair an odd UTF-8 byte with the "<" after it
    // and run the description on past its end.
    const std::string page = util::utf8_to_gbk(util::text_of_bytes(
        web::http_request_winhttp({.url = link, .method = web::HttpMethod::Get})));
    const std::string description = util::text_between(page, "desc\">", "<");
    const std::string video_id = util::text_between(page, "video_id=", "&line=");
    if (video_id.empty()) {
        tool.append_log_line("获取失败"_gbk);
    } else {
        const std::string play_address = resolve_play_address(endpoints, video_id);
        // No cover: the row's only one, so scrolling it into view moves nothing.
        window.list_append_row(Unit::超级列表框1,
                               {"1", video_id, description, std::string(), play_address});
        tool.append_log_line("获取完成"_gbk);
    }
    tool.restore_step();
}

}  // namespace vantoq::app
