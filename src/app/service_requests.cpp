/*
 * Makes the single requests that the query chains need and cuts the wanted text out of each
 * answer. fetch_signature and fetch_dytk use the UID in QueryState, so it has to be stored before
 * they are called; they put their result back there and also return it. The other two request
 * functions leave QueryState alone and read response headers, not bodies.
 */
#include "app/service_requests.h"

#include "util/encoding.h"
#include "util/percent_encoding.h"
#include "util/text.h"
#include "web/http_request.h"

namespace vantoq::app {

std::string url_value(std::string_view value) {
    // Percent-encoding works on bytes, so the GBK text is turned into UTF-8 first: "中" becomes
    // "%E4%B8%AD", not "%D6%D0".
    return util::percent_encode(util::gbk_to_utf8(value), util::PercentRule::AllButUnreserved);
}

std::string classification_headers(const std::string& link) {
    std::string headers;
    web::http_request_winhttp({.url = link,
                               .method = web::HttpMethod::Head,
                               .response_headers = &headers,
                               .no_redirect = true});
    // Redirects are not followed, so these are the headers of the link's own answer, which hold
    // the markers and the IDs.
    return headers;
}

std::string fetch_signature(QueryState& state, const Endpoints& endpoints) {
    const std::string url = endpoints.signature_service_url + "?id=" + url_value(state.query_uid());
    std::string signature = util::text_of_bytes(
        web::http_request_wininet({.url = url, .method = web::HttpMethod::Get}));
    state.set_query_signature(signature);
    // Returns the fetched text itself, so the caller gets it even when a stopped chain's write was
    // dropped.
    return signature;
}

std::string fetch_dytk(QueryState& state, const Endpoints& endpoints) {
    const std::string url =
        "https://" + endpoints.web_api_host + "/share/user/" + url_value(state.query_uid());
    const std::string page = util::text_of_bytes(
        web::http_request_winhttp({.url = url, .method = web::HttpMethod::Get}));
    // A page containing dytk: 'abc' yields abc.
    std::string dytk = util::text_between(page, "dytk: '", "'");
    state.set_query_dytk(dytk);
    return dytk;
}

std::string resolve_play_address(const Endpoints& endpoints, const std::string& uri) {
    const std::string url = "https://" + endpoints.play_api_host +
                            "/aweme/v1/play/?video_id=" + url_value(uri) +
                            "&line=0&ratio=540p&media_type=4&vr_type=0&improve_bitrate=0";
    std::string request_headers(kAppUserAgent);
    std::string response_headers;
    web::http_request_winhttp({.url = url,
                               .request_headers = &request_headers,
                               .response_headers = &response_headers,
                               .no_redirect = true});
    // The address is the redirect's target, which is why the request must not follow it.
    return util::text_between(response_headers, "Location: ", "\r\n");
}

}  // namespace vantoq::app
