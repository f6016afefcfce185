#pragma once

#include "app/endpoints.h"

namespace vantoq::app {

// Lists the posts or the likes (as 组合框_类型 shows when it starts) of the account query_uid
// names.
void query_user_videos(QueryTool& tool, const Endpoints& endpoints);

}  // namespace vantoq::app
