// The small requests beside the list pages: the classification of a share link, the signature,
// the page token and the play address. Each sends one request and reports nothing; a failure
// gives the empty text.
#pragma once

#include <string>
#include <string_view>

#include "app/endpoints.h"
#include "app/query_state.h"

namespace vantoq::app {

// The only header line of every list-page request.
inline constexpr std::string_view kMobileBrowserUserAgent =
    "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 "
    "(KHTML, like Gecko) Version/11.0 Mobile/15A372 Safari/604.1";
// The only header line of the play-address request.
inline constexpr std::string_view kAppUserAgent =
    "User-Agent: Aweme/27014 CFNetwork/974.2.1 Darwin/18.0.0";

// A GBK value from outside as it goes into a URL: UTF-8 with every byte but RFC 3986's
// unreserved characters percent-encoded, so that it stays one value of its key.
std::string url_value(std::string_view value);

// The response headers of a HEAD request for the link, redirects not followed.
std::string classification_headers(const std::string& link);

// The signature service's answer for query_uid, kept in query_signature.
std::string fetch_signature(QueryState& state, const Endpoints& endpoints);
// The dytk of query_uid's share page, kept in query_dytk.
std::string fetch_dytk(QueryState& state, const Endpoints& endpoints);
// The Location that the play endpoint answers for the play-address URI.
std::string resolve_play_address(const Endpoints& endpoints, const std::string& uri);

}  // namespace vantoq::app
