/*
 * Turns each send into one libcurl transfer. Opening a session, connecting and opening a request
 * just gather values: agent and proxy list first, then host and port, then verb, path and flags,
 * which become a TransferRequest with a full URL. Nothing goes out before send, which keeps the
 * whole response in the request handle; read and raw_headers then serve from it. The handles copy
 * the texts they are given, so none depends on the handle it came from.
 */
#include "web/internet.h"

#include <algorithm>

#include "web/curl_transfer.h"
#include "web/headers.h"

namespace vantoq::web {
namespace {

class CurlInternetRequest final : public InternetRequest {
public:
    explicit CurlInternetRequest(TransferRequest request) : request_(std::move(request)) {}

    bool send(const std::string& headers, const util::ByteBuffer& data) override {
        // The request keeps what was opened; each send adds its own headers and data.
        TransferRequest request = request_;
        for_each_header_field(headers, [&](std::string_view name, std::string_view value) {
            add_header(request, name, value);
        });
        request.body = data;
        result_ = perform_transfer(request);
        // A second send brings a new response, so reading starts over with it.
        read_offset_ = 0;
        return result_.responded;
    }

    std::size_t read(std::uint8_t* buffer, std::size_t size) override {
        // The offset never passes the body's size, so the subtraction can't wrap. A body of 10
        // bytes read with a size of 8 gives 8, then 2, then 0, which tells the caller that it has
        // ended.
        const std::size_t count = std::min(size, result_.body.size() - read_offset_);
        std::copy_n(result_.body.begin() + static_cast<std::ptrdiff_t>(read_offset_), count,
                    buffer);
        read_offset_ += count;
        return count;
    }

    std::string raw_headers() override {
        return result_.responded ? result_.status_line + "\r\n" + result_.header_lines : "";
    }

private:
    TransferRequest request_;
    TransferResult result_;
    std::size_t read_offset_ = 0;
};

class CurlInternetConnection final : public InternetConnection {
public:
    CurlInternetConnection(std::string agent, std::string proxy_list, std::string host,
                           int32_t port)
        : agent_(std::move(agent)),
          proxy_list_(std::move(proxy_list)),
          host_(std::move(host)),
          port_(port) {}

    // Two of the flags count here: secure picks the scheme, and no-auto-redirect turns off
    // following. The version is ignored.
    std::unique_ptr<InternetRequest> open_request(const std::string& verb, const std::string& path,
                                                  const std::string&, uint32_t flags) override {
        const bool secure = (flags & kInternetFlagSecure) != 0;
        const std::string scheme = secure ? "https" : "http";
        TransferRequest request;
        // Port 0 stands for the scheme's default port.
        const int32_t port = port_ != 0 ? port_ : secure ? 443 : 80;
        request.url = scheme + "://" + host_ + ":" + std::to_string(port) + path;
        request.verb = verb;
        request.follow_redirects = (flags & kInternetFlagNoAutoRedirect) == 0;
        request.proxy = proxy_for(proxy_list_, scheme);
        request.user_agent = agent_;
        return std::make_unique<CurlInternetRequest>(std::move(request));
    }

private:
    std::string agent_;
    std::string proxy_list_;
    std::string host_;
    int32_t port_;
};

class CurlInternetSession final : public InternetSession {
public:
    CurlInternetSession(std::string agent, std::string proxy_list)
        : agent_(std::move(agent)), proxy_list_(std::move(proxy_list)) {}

    std::unique_ptr<InternetConnection> connect(const std::string& host, int32_t port) override {
        // Port 0 passes, as it means the default port chosen in open_request.
        if (host.empty() || port < 0 || port > 65535) {
            return nullptr;
        }
        return std::make_unique<CurlInternetConnection>(agent_, proxy_list_, host, port);
    }

private:
    std::string agent_;
    std::string proxy_list_;
};

class CurlInternetLayer final : public InternetLayer {
public:
    std::unique_ptr<InternetSession> open(const std::string& agent,
                                          const std::optional<std::string>& proxy) override {
        // An agent that would break the header line is refused, and none is sent.
        return std::make_unique<CurlInternetSession>(breaks_header_line(agent) ? "" : agent,
                                                     proxy.value_or(""));
    }
};

}  // namespace

InternetLayer& curl_internet_layer() {
    static CurlInternetLayer layer;
    return layer;
}

}  // namespace vantoq::web
