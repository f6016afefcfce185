// The host, port and path of a URL, found by text search rather than parsing. A URL without a
// scheme is read as http; the scheme and host count in any letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantoq::web {

// True when the URL begins with `scheme` and "://", the scheme in any letter case.
bool url_has_scheme(std::string_view url, std::string_view scheme);

// True for the only URLs that a request goes out with: http or https, and no CR, LF or NUL,
// which would split the Referer line that carries the URL.
bool is_sendable_url(std::string_view url);

// The host, lower-cased. `domain_only` keeps the last two labels (the last `label_count` + 1
// when a count is given, which also selects the label-counting form); `keep_port` keeps ":port".
std::string url_host(std::string_view url, bool domain_only = false, bool keep_port = false,
                     std::optional<int32_t> label_count = {});

// The port written after the host, else 443 for https and 80 for anything else.
int32_t url_port(std::string_view url);

// From the first "/" after the host to the end, in the URL's own case; "/" when there is none.
std::string url_path(std::string_view url);

}  // namespace vantoq::web
