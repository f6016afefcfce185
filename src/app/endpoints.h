// Where the outside services are. A build names them through its VANTOQ_* settings; tests pass
// the addresses of their own servers.
#pragma once

#include <string>

#include "app/query_tool.h"

namespace vantoq::app {

struct Endpoints {
    // Hosts, with a port where it is not 443; all three are reached over https.
    std::string web_api_host;
    std::string user_info_host;
    std::string play_api_host;
    // A plain "http://" base URL ending in "/".
    std::string signature_service_url;
};

// A routine of a query chain that needs to know where the services are.
using ChainRoutine = void (*)(QueryTool& tool, const Endpoints& endpoints);

inline ThreadRoutine with_endpoints(ChainRoutine routine, const Endpoints& endpoints) {
    return [routine, endpoints](QueryTool& tool) { routine(tool, endpoints); };
}

}  // namespace vantoq::app
