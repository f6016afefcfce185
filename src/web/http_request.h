// The two general request routines. Both are synchronous, never throw and report nothing: the
// caller judges the outcome from the body, the status and the response headers. A URL that
// `is_sendable_url` refuses ends, before anything is resolved or sent, as a request that got no
// response.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/encoding.h"
#include "web/cookies.h"
#include "web/http_method.h"
#include "web/internet.h"
#include "web/request_object.h"

namespace vantoq::web {

// The parameters in their fixed order, for designated initialisers. A parameter that knows
// whether it was given is a std::optional; an in/out or out parameter is a pointer to the
// caller's variable, null when not given. Texts are GBK. Every member has an initialiser, so
// designated initialisers may leave any of them out.
struct HttpRequestParams {
    std::string url{};
    HttpMethod method = HttpMethod::Get;
    std::string body_text{};
    // In/out. Given (even empty): sent as the Cookie header and, with merging, the reply's
    // cookies are folded into it.
    CookieJar* cookie_jar = nullptr;
    std::string* cookies_out = nullptr;
    // Completed with the default headers; the completed text is written back.
    std::string* request_headers = nullptr;
    std::string* response_headers = nullptr;
    int32_t* status = nullptr;
    bool no_redirect = false;
    // Sent instead of `body_text` when not empty. The WinInet routine fills an empty one with the
    // bytes of `body_text` for methods other than GET.
    util::ByteBuffer* body_bytes = nullptr;
    std::string proxy{};
    // -1: the request object's own timeouts; below 1: 15 s; else seconds (clamped to 32-bit ms).
    int32_t timeout_seconds = 0;
    std::string proxy_user{};
    std::string proxy_password{};
    std::optional<int32_t> proxy_auth_mode{};  // not given: 1, Basic
    // Given: the request goes through this object, which may be empty (then every call fails).
    std::optional<std::shared_ptr<RequestObject>> inherited_request{};
    std::optional<bool> merge_cookie_jar{};  // not given: true
};

// The request through a request object. The second form creates the object through `create`,
// which may return null for a creation that failed.
util::ByteBuffer http_request_winhttp(const HttpRequestParams& params);
util::ByteBuffer http_request_winhttp(const HttpRequestParams& params,
                                      const RequestObjectFactory& create);

// The request through the handle-based layer. It reads `url`, `method`, `body_text`,
// `cookie_jar`, `cookies_out`, `request_headers`, `response_headers`, `no_redirect`,
// `body_bytes`, `proxy` and `merge_cookie_jar`; the other members play no part.
util::ByteBuffer http_request_wininet(const HttpRequestParams& params);
util::ByteBuffer http_request_wininet(const HttpRequestParams& params, InternetLayer& layer);

}  // namespace vantoq::web
