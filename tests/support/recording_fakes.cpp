/*
 * Implements both fakes by writing a line to a log for each operation and answering from values
 * fixed at construction. The request object keeps its own log and is complete in itself. The
 * internet layer hands out a session, the session a connection and the connection a request, all
 * of which hold a reference to the layer and write to its one log. The layer must therefore
 * outlive them, because even their destructors add a line.
 */
#include "recording_fakes.h"

#include <algorithm>
#include <cstdio>

namespace vantoq::test {

void RecordingRequestObject::set_timeouts(int32_t resolve_ms, int32_t connect_ms, int32_t send_ms,
                                          int32_t receive_ms) {
    calls_.push_back("SetTimeouts " + std::to_string(resolve_ms) + " " +
                     std::to_string(connect_ms) + " " + std::to_string(send_ms) + " " +
                     std::to_string(receive_ms));
}

void RecordingRequestObject::set_proxy(int32_t setting, const std::string& server) {
    calls_.push_back("SetProxy " + std::to_string(setting) + " " + server);
}

void RecordingRequestObject::open(const std::string& verb, const std::string& url,
                                  bool asynchronous) {
    calls_.push_back("Open " + verb + " " + url + (asynchronous ? " async" : " sync"));
}

void RecordingRequestObject::set_option(int32_t option, int32_t value) {
    calls_.push_back("Option " + std::to_string(option) + " " + std::to_string(value));
}

void RecordingRequestObject::set_request_header(std::string_view name, std::string_view value) {
    calls_.push_back("SetRequestHeader " + std::string(name) + "|" + std::string(value));
}

void RecordingRequestObject::send_text(const std::string& body) {
    calls_.push_back("Send text " + body);
}

// The bytes are copied by range, so a zero byte inside the body stays in the log line and does not
// end it.
void RecordingRequestObject::send_bytes(const util::ByteBuffer& body) {
    calls_.push_back("Send bytes " + std::string(body.begin(), body.end()));
}

// The answer is returned as a copy and stays in place, so repeated calls give the same body and
// each adds a line. Nothing checks that a send came first.
util::ByteBuffer RecordingRequestObject::response_body() {
    calls_.push_back("ResponseBody");
    return answer_.body;
}

std::string RecordingRequestObject::get_all_response_headers() {
    calls_.push_back("GetAllResponseHeaders");
    return answer_.headers;
}

int32_t RecordingRequestObject::status() {
    calls_.push_back("Status");
    return answer_.status;
}

class RecordingRequest final : public web::InternetRequest {
public:
    explicit RecordingRequest(RecordingInternetLayer& layer) : layer_(layer) {}
    // Closing is logged from the destructor, so the log shows when the caller let go of the handle
    // and in which order: request, connection, then session if they are released from the inside
    // out.
    ~RecordingRequest() override { layer_.calls_.push_back("Close request"); }

    bool send(const std::string& headers, const util::ByteBuffer& data) override {
        layer_.calls_.push_back("HttpSendRequest " + headers + "|" +
                                std::string(data.begin(), data.end()));
        return true;
    }

    // Hands out the scripted body in pieces and returns 0 once it is used up. A body of 10 bytes
    // read with a size of 4 gives 4, 4, 2 and then 0, and the final 0 is logged too.
    std::size_t read(std::uint8_t* buffer, std::size_t size) override {
        const util::ByteBuffer& body = layer_.script_.body;
        const std::size_t count = std::min(size, body.size() - offset_);
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(offset_), count, buffer);
        offset_ += count;
        layer_.calls_.push_back("InternetReadFile " + std::to_string(count));
        return count;
    }

    std::string raw_headers() override {
        layer_.calls_.push_back("HttpQueryInfo");
        return layer_.script_.raw_headers;
    }

private:
    RecordingInternetLayer& layer_;
    // The position belongs to the request, so a second request from the same layer reads the body
    // from its start.
    std::size_t offset_ = 0;
};

class RecordingConnection final : public web::InternetConnection {
public:
    explicit RecordingConnection(RecordingInternetLayer& layer) : layer_(layer) {}
    ~RecordingConnection() override { layer_.calls_.push_back("Close connection"); }

    std::unique_ptr<web::InternetRequest> open_request(const std::string& verb,
                                                       const std::string& path,
                                                       const std::string& version,
                                                       uint32_t flags) override {
        // The widest value, 0xFFFFFFFF, takes 10 characters and the closing NUL, so 16 bytes are
        // enough. Flags of 255 are logged as 0xFF, without padding.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", flags);
        layer_.calls_.push_back("HttpOpenRequest " + verb + " " + path + " " + version + " " + hex);
        // The attempt is logged before the failure is decided. A failed open thus leaves its own
        // line but no "Close request", since no request object ever existed.
        if (layer_.script_.request_fails) {
            return nullptr;
        }
        return std::make_unique<RecordingRequest>(layer_);
    }

private:
    RecordingInternetLayer& layer_;
};

class RecordingSession final : public web::InternetSession {
public:
    explicit RecordingSession(RecordingInternetLayer& layer) : layer_(layer) {}
    ~RecordingSession() override { layer_.calls_.push_back("Close internet"); }

    std::unique_ptr<web::InternetConnection> connect(const std::string& host,
                                                     int32_t port) override {
        layer_.calls_.push_back("InternetConnect " + host + " " + std::to_string(port));
        if (layer_.script_.connect_fails) {
            return nullptr;
        }
        return std::make_unique<RecordingConnection>(layer_);
    }

private:
    RecordingInternetLayer& layer_;
};

std::unique_ptr<web::InternetSession> RecordingInternetLayer::open(
    const std::string& agent, const std::optional<std::string>& proxy) {
    // An absent proxy is logged as "direct", while a present but empty one gives "proxy " with
    // nothing after it, so the two remain distinct.
    calls_.push_back("InternetOpen " + agent + "|" + (proxy ? "proxy " + *proxy : "direct"));
    if (script_.open_fails) {
        return nullptr;
    }
    return std::make_unique<RecordingSession>(*this);
}

}  // namespace vantoq::test
