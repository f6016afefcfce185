/*
 * Implements the request object as stored settings plus one pending request. An accepted open
 * creates the pending request, headers are added to it, and a send copies the object's settings
 * into it and runs the transfer to its end. The response getters read the stored result of the
 * last send, so they have nothing to show before one.
 */
#include "web/request_object.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "web/curl_transfer.h"
#include "web/url.h"

namespace vantoq::web {
namespace {

bool is_https_url(std::string_view url) {
    return url_has_scheme(url, "https");
}

// The request object over the libcurl engine. Open prepares a request and forgets the previous
// one's headers; timeouts, proxy and the redirect option belong to the object and stay.
class CurlRequestObject final : public RequestObject {
public:
    // The resolve and send limits are not used; a negative value counts as 0.
    void set_timeouts(int32_t, int32_t connect_ms, int32_t, int32_t receive_ms) override {
        connect_timeout_ = std::chrono::milliseconds(std::max(connect_ms, 0));
        idle_timeout_ = std::chrono::milliseconds(std::max(receive_ms, 0));
    }

    void set_proxy(int32_t setting, const std::string& server) override {
        static constexpr int32_t kDirect = 1;
        if (setting == kProxySettingProxy) {
            proxy_ = server;
        } else if (setting == kDirect) {
            proxy_.clear();
        }
    }

    void open(const std::string& verb, const std::string& url, bool asynchronous) override {
        // Dropped before the checks, so after a refused open a send does nothing instead of
        // repeating the earlier request.
        pending_.reset();
        if (asynchronous || verb.empty() || !is_sendable_url(url)) {
            return;
        }
        pending_.emplace();
        pending_->verb = verb;
        pending_->url = url;
    }

    void set_option(int32_t option, int32_t value) override {
        if (option == kOptionEnableRedirects) {
            follow_redirects_ = value != 0;
        }
    }

    void set_request_header(std::string_view name, std::string_view value) override {
        // Without an open request the header is lost, so open has to come first.
        if (pending_) {
            add_header(*pending_, name, value);
        }
    }

    // The text goes out in UTF-8, as the body of a text Send always did.
    void send_text(const std::string& body) override {
        const std::string utf8 = util::gbk_to_utf8(body);
        send_bytes(util::ByteBuffer(utf8.begin(), utf8.end()));
    }

    void send_bytes(const util::ByteBuffer& body) override {
        // Cleared first, so a send that goes nowhere can't leave the previous reply to be read as
        // its own.
        result_ = {};
        if (!pending_) {
            return;
        }
        // The settings are read now, not at open, so a proxy or option set in between still
        // counts. The request stays pending, headers included, and a second send repeats it.
        TransferRequest& request = *pending_;
        request.body = body;
        request.follow_redirects = follow_redirects_;
        request.proxy = proxy_for(proxy_, is_https_url(request.url) ? "https" : "http");
        request.connect_timeout = connect_timeout_;
        request.idle_timeout = idle_timeout_;
        result_ = perform_transfer(request);
    }

    util::ByteBuffer response_body() override { return result_.body; }
    std::string get_all_response_headers() override { return result_.header_lines; }
    int32_t status() override { return result_.status; }

private:
    // The platform's own defaults until SetTimeouts says otherwise.
    std::chrono::milliseconds connect_timeout_{60000};
    std::chrono::milliseconds idle_timeout_{30000};
    std::string proxy_;
    bool follow_redirects_ = true;
    std::optional<TransferRequest> pending_;
    TransferResult result_;
};

}  // namespace

std::shared_ptr<RequestObject> create_request_object() {
    return std::make_shared<CurlRequestObject>();
}

}  // namespace vantoq::web
