// The request object that `http_request_winhttp` drives, member by member. A call that fails
// has no effect and raises nothing; a read that fails gives the empty value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/encoding.h"

namespace vantoq::web {

inline constexpr int32_t kProxySettingProxy = 2;
inline constexpr int32_t kOptionEnableRedirects = 6;

class RequestObject {
public:
    virtual ~RequestObject() = default;

    virtual void set_timeouts(int32_t resolve_ms, int32_t connect_ms, int32_t send_ms,
                              int32_t receive_ms) = 0;
    virtual void set_proxy(int32_t setting, const std::string& server) = 0;
    virtual void open(const std::string& verb, const std::string& url, bool asynchronous) = 0;
    virtual void set_option(int32_t option, int32_t value) = 0;
    // Refused when the name is empty or either part holds CR, LF or NUL.
    virtual void set_request_header(std::string_view name, std::string_view value) = 0;
    // Both return when the response has arrived or the exchange has failed.
    virtual void send_text(const std::string& body) = 0;
    virtual void send_bytes(const util::ByteBuffer& body) = 0;

    virtual util::ByteBuffer response_body() = 0;
    // The final response's header lines, each ending in CRLF, without the status line.
    virtual std::string get_all_response_headers() = 0;
    virtual int32_t status() = 0;
};

using RequestObjectFactory = std::function<std::shared_ptr<RequestObject>()>;

// A request object over libcurl. Requests of one thread share its connections and TLS sessions.
// It refuses a Content-Length or Transfer-Encoding header too: libcurl frames the body.
std::shared_ptr<RequestObject> create_request_object();

}  // namespace vantoq::web
