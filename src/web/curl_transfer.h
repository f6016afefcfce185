// One HTTP/1.1 exchange over libcurl, the engine under both request layers. Requests of one
// thread share a kept handle, so they reuse its connections and TLS sessions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/encoding.h"

namespace vantoq::web {

inline constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

struct TransferRequest {
    std::string url;  // GBK, as the caller wrote it
    std::string verb = "GET";
    std::vector<std::string> headers;        // for the server, in libcurl's line form
    std::vector<std::string> proxy_headers;  // for the proxy only
    util::ByteBuffer body;
    bool follow_redirects = true;
    std::string proxy;  // empty: direct
    std::string user_agent;
    // Zero: no limit. Idle is the longest time without any data moving once connected.
    std::chrono::milliseconds connect_timeout{60000};
    std::chrono::milliseconds idle_timeout{30000};
};

struct TransferResult {
    bool responded = false;  // false: no response, or one that broke off
    int32_t status = 0;
    std::string status_line;
    std::string header_lines;  // the final response's, each ending in CRLF
    util::ByteBuffer body;
};

// Adds a header for the server, or for the proxy when it is Proxy-Authorization. Refuses an
// empty name, any CR, LF or NUL, and a Content-Length or Transfer-Encoding header, since the
// body's framing is libcurl's alone.
bool add_header(TransferRequest& request, std::string_view name, std::string_view value);

// The URL as it goes on the wire: UTF-8, with spaces, controls and bytes above 0x7F
// percent-encoded.
std::string wire_url(std::string_view gbk_url);

// The server that a proxy list ("http=a:1 https=b:2", or a bare "a:1" for every scheme) names
// for `scheme`; empty when none does.
std::string proxy_for(const std::string& list, std::string_view scheme);

TransferResult perform_transfer(const TransferRequest& request);

}  // namespace vantoq::web
