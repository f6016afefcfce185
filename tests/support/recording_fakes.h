// Recording stand-ins for the two request layers: each call becomes one line of a shared log,
// and the answers are set beforehand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "web/internet.h"
#include "web/request_object.h"

namespace vantoq::test {

using CallLog = std::vector<std::string>;

// What the response methods give back. Left at its defaults, it answers with an empty body, no
// headers and status 0.
struct RecordedAnswer {
    util::ByteBuffer body{};
    std::string headers{};
    int32_t status = 0;
};

class RecordingRequestObject final : public web::RequestObject {
public:
    RecordingRequestObject() = default;
    explicit RecordingRequestObject(RecordedAnswer answer) : answer_(std::move(answer)) {}

    // The reference shows later calls as well; copy the log to keep a snapshot. It is valid only
    // as long as this object.
    const CallLog& calls() const { return calls_; }

    void set_timeouts(int32_t resolve_ms, int32_t connect_ms, int32_t send_ms,
                      int32_t receive_ms) override;
    void set_proxy(int32_t setting, const std::string& server) override;
    void open(const std::string& verb, const std::string& url, bool asynchronous) override;
    void set_option(int32_t option, int32_t value) override;
    void set_request_header(std::string_view name, std::string_view value) override;
    void send_text(const std::string& body) override;
    void send_bytes(const util::ByteBuffer& body) override;
    util::ByteBuffer response_body() override;
    std::string get_all_response_headers() override;
    int32_t status() override;

private:
    RecordedAnswer answer_;
    CallLog calls_;
};

// Each flag makes one step return null: the session, the connection or the request. The first one
// reached ends the chain, so with connect_fails set, request_fails has no effect.
struct InternetScript {
    bool open_fails = false;
    bool connect_fails = false;
    bool request_fails = false;
    util::ByteBuffer body{};
    std::string raw_headers{};
};

class RecordingInternetLayer final : public web::InternetLayer {
public:
    RecordingInternetLayer() = default;
    explicit RecordingInternetLayer(InternetScript script) : script_(std::move(script)) {}

    const CallLog& calls() const { return calls_; }

    std::unique_ptr<web::InternetSession> open(const std::string& agent,
                                               const std::optional<std::string>& proxy) override;

private:
    // The friends are classes of vantoq::test defined in the source file. Moving them into an
    // unnamed namespace there would make them different classes without access to the script and
    // the log.
    friend class RecordingSession;
    friend class RecordingConnection;
    friend class RecordingRequest;
    InternetScript script_;
    CallLog calls_;
};

}  // namespace vantoq::test
