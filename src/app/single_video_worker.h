#pragma once

#include "app/endpoints.h"

namespace vantoq::app {

// Lists the one video behind the typed video share link.
void query_single_video(QueryTool& tool, const Endpoints& endpoints);

}  // namespace vantoq::app
