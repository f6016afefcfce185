// The handle-based layer that `http_request_wininet` drives: a session holds the agent and the
// proxy, a connection the host and port, a request the verb, path and flags. Destroying a
// handle closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/encoding.h"

namespace vantoq::web {

inline constexpr uint32_t kInternetFlagReload = 0x80000000;
inline constexpr uint32_t kInternetFlagNeedFile = 0x10;
inline constexpr uint32_t kInternetFlagNoCookies = 0x80000;
inline constexpr uint32_t kInternetFlagNoAutoRedirect = 0x200000;
inline constexpr uint32_t kInternetFlagSecure = 0x800000;
inline constexpr uint32_t kInternetFlagIgnoreRedirectToHttps = 0x4000;

class InternetRequest {
public:
    virtual ~InternetRequest() = default;
    // Sends the header block (lines separated by CRLF) and the optional data; false on failure.
    virtual bool send(const std::string& headers, const util::ByteBuffer& data) = 0;
    // Up to `size` bytes of the body; 0 at its end or after a failure.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
    // The status line and the header lines of the final response, each ending in CRLF; empty
    // when no response came.
    virtual std::string raw_headers() = 0;
};

class InternetConnection {
public:
    virtual ~InternetConnection() = default;
    // Null on failure.
    virtual std::unique_ptr<InternetRequest> open_request(const std::string& verb,
                                                          const std::string& path,
                                                          const std::string& version,
                                                          uint32_t flags) = 0;
};

class InternetSession {
public:
    virtual ~InternetSession() = default;
    // Null on failure.
    virtual std::unique_ptr<InternetConnection> connect(const std::string& host, int32_t port) = 0;
};

class InternetLayer {
public:
    virtual ~InternetLayer() = default;
    // `proxy` absent: direct access. Otherwise a proxy list such as "http=host:port" or
    // "host:port". Null on failure.
    virtual std::unique_ptr<InternetSession> open(const std::string& agent,
                                                  const std::optional<std::string>& proxy) = 0;
};

// The layer over libcurl.
InternetLayer& curl_internet_layer();

}  // namespace vantoq::web
