/*
 * Performs one HTTP request in either of two ways: through a request object that is configured,
 * opened and sent, or through a session, connection and request opened in turn from an
 * InternetLayer. Both complete the caller's headers, send, read the reply, fill the output
 * pointers that are not null and settle cookies last. The header string and cookie jar in the
 * parameters are input and output at once, so they are read before they are overwritten. An
 * unsendable URL ends early through end_unanswered, while a failure to create an object returns an
 * empty body and leaves the outputs untouched.
 */
#include "web/http_request.h"

#include <algorithm>
#include <limits>

#include "util/text.h"
#include "web/base64.h"
#include "web/cookies.h"
#include "web/headers.h"
#include "web/url.h"

namespace vantoq::web {
namespace {

// Stands for an inherited reference that holds no object: every call fails quietly.
class AbsentRequestObject final : public RequestObject {
public:
    void set_timeouts(int32_t, int32_t, int32_t, int32_t) override {}
    void set_proxy(int32_t, const std::string&) override {}
    void open(const std::string&, const std::string&, bool) override {}
    void set_option(int32_t, int32_t) override {}
    void set_request_header(std::string_view, std::string_view) override {}
    void send_text(const std::string&) override {}
    void send_bytes(const util::ByteBuffer&) override {}
    util::ByteBuffer response_body() override { return {}; }
    std::string get_all_response_headers() override { return {}; }
    int32_t status() override { return 0; }
};

// Anything below 1 becomes 15 seconds. The product is formed in 64 bits and then capped, since
// 2147484 seconds would give 2147484000, above the int32_t maximum of 2147483647.
int32_t timeout_milliseconds(int32_t seconds) {
    if (seconds < 1) {
        return 15000;
    }
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::min<int64_t>(int64_t(seconds) * 1000, kLargest));
}

util::ByteBuffer bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// The Set-Cookie values of the reply into `cookies_out`, merged into the jar when asked; not
// collected at all when neither is asked for.
void settle_cookies(const HttpRequestParams& params, const std::string& response_headers) {
    // An unset merge_cookie_jar counts as true, but without a jar there is nothing to merge into.
    const bool merging = params.merge_cookie_jar.value_or(true) && params.cookie_jar != nullptr;
    if (!merging && params.cookies_out == nullptr) {
        return;
    }
    std::string collected = collect_set_cookies(response_headers);
    if (merging) {
        merge_cookies(*params.cookie_jar, collected);
        // After a merge, cookies_out receives the whole jar rather than just this reply's cookies.
        // It is a copy, so the move below leaves the jar intact.
        collected = *params.cookie_jar;
    }
    if (params.cookies_out != nullptr) {
        *params.cookies_out = std::move(collected);
    }
}

// The view refers to the caller's own string and must not be used once *request_headers has been
// assigned.
std::string_view given_headers(const HttpRequestParams& params) {
    return params.request_headers ? std::string_view(*params.request_headers) : std::string_view();
}

// Ends a request whose URL is never sent as one that got no response.
void end_unanswered(const HttpRequestParams& params, const std::string& completed_headers) {
    if (params.request_headers != nullptr) {
        *params.request_headers = completed_headers;
    }
    if (params.response_headers != nullptr) {
        params.response_headers->clear();
    }
    // Run even without a reply, so that cookies_out does not keep a value from an earlier request.
    settle_cookies(params, "");
}

// The WinInet agent: the caller's User-Agent value, else the default.
std::string agent_of(std::string_view headers) {
    if (util::find_text(headers, "User-Agent:", 1, true) == -1) {
        return std::string(kDefaultUserAgent);
    }
    // The added CRLF gives a User-Agent on the last line an end to be found by.
    std::string agent =
        util::trim_spaces(util::text_between(std::string(headers) + "\r\n", "User-Agent:", "\r\n"));
    return agent.empty() ? header_value(headers) : agent;
}

uint32_t request_flags(const HttpRequestParams& params, bool https) {
    uint32_t flags = kInternetFlagReload | kInternetFlagNeedFile;
    // The jar's cookies already travel in the header block built by complete_wininet_headers, so
    // the layer is asked not to handle cookies itself.
    if (params.cookie_jar != nullptr) {
        flags |= kInternetFlagNoCookies;
    }
    if (params.no_redirect) {
        flags |= kInternetFlagNoAutoRedirect;
    }
    flags |= https ? kInternetFlagSecure : kInternetFlagIgnoreRedirectToHttps;
    return flags;
}

}  // namespace

util::ByteBuffer http_request_winhttp(const HttpRequestParams& params) {
    return http_request_winhttp(params, create_request_object);
}

util::ByteBuffer http_request_winhttp(const HttpRequestParams& params,
                                      const RequestObjectFactory& create) {
    const HttpMethod method = normalized_method(params.method);
    // Checked before any request object is created or touched, so an inherited one keeps its
    // state.
    if (!is_sendable_url(params.url)) {
        if (params.status != nullptr) {
            *params.status = 0;
        }
        end_unanswered(params, complete_request_headers(given_headers(params), params.url, method));
        return {};
    }
    std::shared_ptr<RequestObject> request;
    // A reference that is given but empty still runs the whole sequence on the absent object, so
    // the outputs are filled, with status 0 and no response headers. A factory that yields nothing
    // returns at once instead.
    if (params.inherited_request) {
        request = *params.inherited_request;
        if (!request) {
            request = std::make_shared<AbsentRequestObject>();
        }
    } else {
        request = create ? create() : nullptr;
        if (!request) {
            return {};
        }
    }

    // -1 leaves the object's timeouts as they are; any other value sets all four alike.
    if (params.timeout_seconds != -1) {
        const int32_t t = timeout_milliseconds(params.timeout_seconds);
        request->set_timeouts(t, t, t, t);
    }
    if (!params.proxy.empty()) {
        request->set_proxy(kProxySettingProxy, params.proxy);
    }
    request->open(verb_of(method), params.url, false);
    // Needs a proxy, a user name and mode 1, which is also the default. User "u" with password "p"
    // gives "Basic dTpw". Set directly on the request, the credentials stay out of the header text
    // handed back through request_headers.
    if (!params.proxy.empty() && !params.proxy_user.empty() &&
        params.proxy_auth_mode.value_or(1) == 1) {
        request->set_request_header(
            "Proxy-Authorization",
            "Basic " + base64_encode(bytes_of(params.proxy_user + ":" + params.proxy_password)));
    }
    if (params.no_redirect) {
        request->set_option(kOptionEnableRedirects, 0);
    }
    std::string headers = complete_request_headers(given_headers(params), params.url, method);
    if (params.request_headers != nullptr) {
        *params.request_headers = headers;
    }
    // Here the jar is a header of its own, set ahead of the block's lines and absent from the
    // returned request_headers; the WinInet routine puts it in the block.
    if (params.cookie_jar != nullptr) {
        request->set_request_header("Cookie", *params.cookie_jar);
    }
    for_each_header_field(headers, [&](std::string_view name, std::string_view value) {
        request->set_request_header(name, value);
    });

    const util::ByteBuffer* body_bytes = params.body_bytes;
    // Non-empty bytes win over body_text. This choice does not depend on the method, so a GET
    // passes its body on too.
    if (body_bytes == nullptr || body_bytes->empty()) {
        request->send_text(params.body_text);
    } else {
        request->send_bytes(*body_bytes);
    }
    util::ByteBuffer body = request->response_body();
    const std::string response_headers = request->get_all_response_headers();
    if (params.response_headers != nullptr) {
        *params.response_headers = response_headers;
    }
    const int32_t status = request->status();
    if (params.status != nullptr) {
        *params.status = status;
    }
    settle_cookies(params, response_headers);
    return body;
}

util::ByteBuffer http_request_wininet(const HttpRequestParams& params) {
    return http_request_wininet(params, curl_internet_layer());
}

util::ByteBuffer http_request_wininet(const HttpRequestParams& params, InternetLayer& layer) {
    const HttpMethod method = normalized_method(params.method);
    const std::string given(given_headers(params));
    const std::string cookies = params.cookie_jar ? *params.cookie_jar : "";
    if (!is_sendable_url(params.url)) {
        end_unanswered(params, complete_wininet_headers(given, params.url, method, cookies));
        return {};
    }
    const bool https = url_has_scheme(params.url, "https");

    std::optional<std::string> proxy;
    if (!params.proxy.empty()) {
        // For an http URL, "a:1" becomes "http=a:1", which names a proxy for that scheme alone;
        // for https the bare form stands for every scheme. With no proxy given, the optional stays
        // empty.
        proxy = https ? params.proxy : "http=" + params.proxy;
    }
    std::unique_ptr<InternetSession> session = layer.open(agent_of(given), proxy);
    if (!session) {
        return {};
    }
    std::unique_ptr<InternetConnection> connection =
        session->connect(url_host(params.url), url_port(params.url));
    if (!connection) {
        return {};
    }
    std::unique_ptr<InternetRequest> request = connection->open_request(
        verb_of(method), url_path(params.url), "HTTP/1.1", request_flags(params, https));
    if (!request) {
        return {};
    }

    const std::string headers = complete_wininet_headers(given, params.url, method, cookies);
    if (params.request_headers != nullptr) {
        *params.request_headers = headers;
    }
    util::ByteBuffer own_body;
    // A caller's buffer is used in place: if it is empty and the method is not GET, it is filled
    // from body_text and keeps those bytes after the call. Without a buffer, own_body takes that
    // role.
    util::ByteBuffer& body_bytes = params.body_bytes ? *params.body_bytes : own_body;
    if (method != HttpMethod::Get && body_bytes.empty()) {
        body_bytes = bytes_of(params.body_text);
    }
    // A GET is sent with an empty body, whatever the parameters hold.
    request->send(headers, method == HttpMethod::Get ? util::ByteBuffer() : body_bytes);

    util::ByteBuffer body;
    std::uint8_t chunk[1024];
    // Each read may fill only part of the chunk, so just count bytes are appended; a count of 0
    // ends the body.
    for (std::size_t count; (count = request->read(chunk, sizeof chunk)) > 0;) {
        body.insert(body.end(), chunk, chunk + count);
    }
    // Taken while the request still exists, since it is destroyed just below.
    const std::string response_headers = request->raw_headers();
    if (params.response_headers != nullptr) {
        *params.response_headers = response_headers;
    }
    // Released in reverse order of creation, each before the object it was obtained from, and all
    // before the cookies are settled.
    request.reset();
    connection.reset();
    session.reset();
    settle_cookies(params, response_headers);
    return body;
}

}  // namespace vantoq::web
