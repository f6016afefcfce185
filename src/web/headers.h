// Header lines as text: the split of one line, the completion of a request's header block and
// the collection of a response's Set-Cookie values.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "web/http_method.h"

namespace vantoq::web {

// The agent of a request whose headers name none.
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// True when the text holds CR, LF or NUL, any of which would end or split a header line.
bool breaks_header_line(std::string_view text);

// The trimmed text left or right of the line's first ":"; empty when it has none.
std::string header_name(std::string_view line);
std::string header_value(std::string_view line);

using HeaderFieldUse = std::function<void(std::string_view name, std::string_view value)>;

// Gives `use` every non-empty line of a header block cut at each "\r\n", as `header_name` and
// `header_value` read it; a block without one is a single line.
void for_each_header_field(std::string_view block, const HeaderFieldUse& use);

// The header block of `http_request_winhttp` with the missing Accept, Referer, Accept-Language
// and User-Agent lines appended and, for POST, the content type settled. The Referer added is the
// URL without its user-info.
std::string complete_request_headers(std::string_view headers, std::string_view url,
                                     HttpMethod method);

// The header block of `http_request_wininet`: no User-Agent line, no lower-case content-type
// rewrite, and a non-empty cookie jar appended as a Cookie line unless it would break that line.
std::string complete_wininet_headers(std::string_view headers, std::string_view url,
                                     HttpMethod method, std::string_view cookies);

// The name=value pairs of the block's Set-Cookie lines, in order, joined by "; ".
std::string collect_set_cookies(std::string_view response_headers);

}  // namespace vantoq::web
