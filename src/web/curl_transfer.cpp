#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "util/ascii.h"
#include "util/members.h"
#include "util/percent_encoding.h"
#include "web/ca_trust.h"
#include "web/curl_transfer.h"
#include "web/headers.h"
#include "web/transfer.h"
#include "web/url.h"

namespace vantoq::web {
namespace {

using util::equals_ignoring_ascii_case;
using util::is_ascii;
using util::starts_with_ignoring_ascii_case;

// A header list for libcurl in two blocks, the lines and the nodes that point into them, where
// curl_slist_append would allocate twice a line. libcurl only reads the list. A line ends at a
// NUL, where libcurl's reading of it would stop.
class CurlList {
public:
    CurlList(const std::vector<std::string>& lines, std::span<const std::string_view> more) {
        const auto add = [this](std::string_view line) {
            text_.append(line.substr(0, line.find('\0'))).push_back('\0');
        };
        text_.reserve(total_size(lines) + total_size(more));
        std::for_each(lines.begin(), lines.end(), add);
        std::for_each(more.begin(), more.end(), add);
        nodes_.resize(lines.size() + more.size());
        char* line = text_.data();
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i] = {line, i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr};
            line += std::strlen(line) + 1;
        }
    }
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;

    curl_slist* head() { return nodes_.empty() ? nullptr : nodes_.data(); }

private:
    template <typename Lines>
    static std::size_t total_size(const Lines& lines) {
        std::size_t size = 0;
        for (std::string_view line : lines) {
            size += line.size() + 1;
        }
        return size;
    }

    std::string text_;
    std::vector<curl_slist> nodes_;
};

// The idle limit of a request. libcurl's own low-speed check reads a speed figure that the
// thread's handle keeps from the transfer before and refigures once a second, so a fast transfer
// just before would carry a stall past the limit. This clock runs once a hop is ready to send its
// request, restarts whenever a byte moves either way, and pauses while libcurl opens a new
// connection or readies the next hop of a redirect, which the connect limit covers.
class IdleClock {
public:
    IdleClock(CURL* easy, std::chrono::milliseconds limit) : easy_(easy), limit_(limit) {}

    // The current hop is connected and about to send its request.
    void start_hop() {
        hop_ = redirects();
        moved_ = bytes_moved();
        since_ = std::chrono::steady_clock::now();
    }

    // A new connection is being set up, as for the retry of a kept connection that died: the
    // connect limit covers that, and the clock waits for the hop to be ready again.
    void pause() { hop_ = -1; }

    // True once no byte has moved for the whole limit during the current hop.
    bool expired() {
        if (limit_.count() == 0 || hop_ != redirects()) {
            return false;
        }
        const curl_off_t moved = bytes_moved();
        const auto now = std::chrono::steady_clock::now();
        if (moved != moved_) {
            moved_ = moved;
            since_ = now;
            return false;
        }
        return now - since_ >= limit_;
    }

private:
    long redirects() const {
        long count = 0;
        curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &count);
        return count;
    }
    curl_off_t bytes_moved() const {
        curl_off_t received = 0;
        curl_off_t sent = 0;
        long header_bytes = 0;
        curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &header_bytes);
        return received + sent + header_bytes;
    }

    CURL* easy_;
    std::chrono::milliseconds limit_;
    long hop_ = -1;  // no hop ready yet
    curl_off_t moved_ = 0;
    std::chrono::steady_clock::time_point since_;
};

// What the callbacks collect and decide while the exchange runs.
struct Exchange {
    const TransferRequest& request;
    CURL* easy;
    IdleClock idle;
    TransferResult result;
    long last_status = 0;        // libcurl's code of the last response whose headers ended
    bool location_seen = false;  // the current response has a Location line
    bool https_reached = false;  // a hop has gone over https
    bool not_modified = false;   // a 304 ended the exchange before libcurl could follow it
};

long response_code(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

constexpr std::size_t kUsualHeaderBytes = 512;

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    TransferResult& result = exchange.result;
    if (line.starts_with("HTTP/")) {
        // Every status line starts a new response: only the final one is kept.
        result.status_line = line;
        result.header_lines.clear();
        // Room for a usual header block, so it is not regrown line by line.
        result.header_lines.reserve(kUsualHeaderBytes);
        result.body.clear();
        exchange.location_seen = false;
    } else if (!line.empty()) {
        result.header_lines.append(line).append("\r\n");
        // libcurl follows the first such line of any 3xx, whatever its value looks like.
        exchange.location_seen |= starts_with_ignoring_ascii_case(line, "Location:");
    } else {
        // The header block has ended. A 304 has no body; libcurl would follow its Location, so
        // the exchange ends here with the 304 as the answer.
        exchange.last_status = response_code(exchange.easy);
        if (exchange.last_status == 304 && exchange.location_seen &&
            exchange.request.follow_redirects) {
            exchange.not_modified = true;
            return 0;
        }
    }
    return length;
}

// Called for every hop once its connection is ready, before its request goes out.
int on_hop_ready(void* user, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(user);
    const char* scheme = nullptr;
    curl_easy_getinfo(exchange.easy, CURLINFO_SCHEME, &scheme);
    const bool https = scheme != nullptr && equals_ignoring_ascii_case(scheme, "https");
    // Once a chain has been on https, no request of it goes out over plain http.
    if (exchange.https_reached && !https) {
        return CURL_PREREQFUNC_ABORT;
    }
    exchange.https_reached = https;
    // libcurl 7.88 keeps a custom method on every hop and has no option to drop it after a 303;
    // it reads the method when it writes this hop's request, right after this call. The next
    // request sets the method anew.
    if (exchange.last_status == 303) {
        curl_easy_setopt(exchange.easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    }
    exchange.idle.start_hop();
    return CURL_PREREQFUNC_OK;
}

int on_socket_opened(void* user, curl_socket_t, curlsocktype) {
    static_cast<Exchange*>(user)->idle.pause();
    return CURL_SOCKOPT_OK;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& body = static_cast<Exchange*>(user)->result.body;
    const size_t length = size * count;
    if (body.size() + length > kMaxBodyBytes) {
        return 0;
    }
    body.insert(body.end(), data, data + length);
    return length;
}

// True when the request goes out with data, even empty data, so that it carries its
// Content-Length.
bool sends_data(const TransferRequest& request) {
    return request.verb != "HEAD" &&
           (request.verb == "POST" || request.verb == "PUT" || !request.body.empty());
}

// The request's method and data. Every option here is set on every request, so none carries over
// from the one before on the thread's handle. The data come first: setting them selects POST.
void set_method_and_body(CURL* easy, const TransferRequest& request) {
    const bool has_body = !request.body.empty();
    const bool is_head = request.verb == "HEAD";
    const bool is_get = request.verb == "GET";
    const bool is_post = request.verb == "POST";
    const bool with_data = sends_data(request);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(with_data ? request.body.size() : -1));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, with_data ? request.body.data() : nullptr);
    if (is_head) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (with_data) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    const bool custom = !is_get && !is_post && !is_head;
    const char* custom_verb = custom ? request.verb.c_str() : is_get && has_body ? "GET" : nullptr;
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom_verb);
}

CURLcode install_trust(CURL*, void* ssl_ctx, void* trust) {
    static_cast<const Trust*>(trust)->install(static_cast<ssl_ctx_st*>(ssl_ctx));
    return CURLE_OK;
}

// Everything a request may change, each set on every request.
void configure(CURL* easy, const TransferRequest& request, const std::string& url,
               Exchange& exchange, CurlList& headers, CurlList& proxy_headers, const Trust& trust) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    // A request begun on https follows https only, so it opens no plain connection at all.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     url_has_scheme(request.url, "https") ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &trust);
    // An empty proxy also keeps libcurl from taking one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str());
    // A kept tunnel would carry a later request past the proxy's credential check.
    const long fresh = request.proxy.empty() ? 0L : 1L;
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, fresh);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, fresh);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.head());
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxy_headers.head());
    curl_easy_setopt(easy, CURLOPT_USERAGENT,
                     request.user_agent.empty() ? nullptr : request.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &exchange);
    set_method_and_body(easy, request);
}

// The options that no request changes, set once on the thread's handle. libcurl loads no
// certificates of its own for a connection: the trust's store, loaded once, verifies the peer.
void set_fixed_options(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, install_trust);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_hop_ready);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, on_socket_opened);
}

// The multi handle keeps the connection cache, the easy handle the TLS sessions; both live as
// long as the thread, so a query's many requests pay for one handshake. They are made anew when
// the trust changes, so no connection or session verified under another trust carries a request.
class ThreadHandles {
public:
    ThreadHandles() {
        static std::once_flag global_init;
        std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        open();
    }
    ~ThreadHandles() { close(); }
    ThreadHandles(const ThreadHandles&) = delete;
    ThreadHandles& operator=(const ThreadHandles&) = delete;

    // Makes both anew when the trust has changed since they were made.
    void renew_if_changed(const Trust& trust) {
        if (trust.generation() != generation_) {
            close();
            open();
            generation_ = trust.generation();
        }
    }
    // libcurl 7.88 counts the retries of kept connections that died on the handle, and only a
    // reset zeroes the count. A retry ends on a new connection or in failure, so after either the
    // handle is reset, and keeps its TLS sessions; no request inherits the count.
    void settle_after(bool completed) {
        long connects = 0;
        curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
        if (!completed || connects > 0) {
            curl_easy_reset(easy_);
            set_fixed_options(easy_);
        }
    }
    CURLM* multi() const { return multi_; }
    CURL* easy() const { return easy_; }

private:
    void open() {
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        if (easy_ != nullptr) {
            set_fixed_options(easy_);
        }
    }
    void close() {
        curl_easy_cleanup(easy_);
        curl_multi_cleanup(multi_);
    }

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    uint64_t generation_ = 0;
};

ThreadHandles& thread_handles() {
    thread_local ThreadHandles handles;
    return handles;
}

// Drives the transfer, waking often enough to notice a stop or the idle limit promptly. True when
// it completed.
bool run(CURLM* multi, CURL* easy, IdleClock& idle) {
    static constexpr int kWakeMs = 50;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return false;
    }
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; !cancelled_on_this_thread() && !idle.expired();) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        if (running == 0) {
            int queued = 0;
            for (CURLMsg* message; (message = curl_multi_info_read(multi, &queued));) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    code = message->data.result;
                }
            }
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kWakeMs, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return code == CURLE_OK;
}

// The body's framing is libcurl's, by the body's own length: a caller's length or coding line would
// let the server read the body otherwise and take the rest for a request of its own on the kept
// connection. Blanks around the name count for nothing, as lenient servers read it.
bool is_framing_header(std::string_view name) {
    // libcurl reads a line's name up to its first ":" or ";", so a name may hold its own.
    name = name.substr(0, name.find_first_of(":;"));
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    return equals_ignoring_ascii_case(name, "Content-Length") ||
           equals_ignoring_ascii_case(name, "Transfer-Encoding");
}

}  // namespace

bool add_header(TransferRequest& request, std::string_view name, std::string_view value) {
    if (name.empty() || breaks_header_line(name) || breaks_header_line(value) ||
        is_framing_header(name)) {
        return false;
    }
    // libcurl reads "Name:" as "drop this header" and "Name;" as "send it empty".
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line += name;
    line += value.empty() ? ";" : ": ";
    line += value;
    auto& list = equals_ignoring_ascii_case(name, "Proxy-Authorization") ? request.proxy_headers
                                                                         : request.headers;
    list.push_back(std::move(line));
    return true;
}

std::string wire_url(std::string_view gbk_url) {
    // ASCII without NUL reads the same in UTF-8, so it needs no conversion.
    if (is_ascii(gbk_url) && gbk_url.find('\0') == std::string_view::npos) {
        return util::percent_encode(gbk_url, util::PercentRule::SpacesControlsAndHigh);
    }
    return util::percent_encode(util::gbk_to_utf8(gbk_url),
                                util::PercentRule::SpacesControlsAndHigh);
}

std::string proxy_for(const std::string& list, std::string_view scheme) {
    std::string fallback;
    for (const std::string& entry : util::split_members(list, " ")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (fallback.empty()) {
                fallback = entry;
            }
        } else if (std::string_view(entry).substr(0, equals) == scheme) {
            return entry.substr(equals + 1);
        }
    }
    return fallback;
}

TransferResult perform_transfer(const TransferRequest& request) {
    if (cancelled_on_this_thread()) {
        return {};
    }
    const std::shared_ptr<const Trust> trust = current_trust();
    ThreadHandles& handles = thread_handles();
    handles.renew_if_changed(*trust);
    CURL* easy = handles.easy();
    if (handles.multi() == nullptr || easy == nullptr) {
        return {};
    }
    Exchange exchange{request, easy, IdleClock(easy, request.idle_timeout), {}};
    // With data, no "Expect: 100-continue" round trip and no content type the caller did not ask
    // for; libcurl adds neither to a request without data.
    static constexpr std::string_view kSuppressed[] = {"Expect:", "Content-Type:"};
    const bool typed =
        std::any_of(request.headers.begin(), request.headers.end(), [](const std::string& line) {
            return starts_with_ignoring_ascii_case(line, "Content-Type");
        });
    const std::size_t suppressed = !sends_data(request) ? 0 : typed ? 1 : 2;
    CurlList headers(request.headers, std::span(kSuppressed).first(suppressed));
    CurlList proxy_headers(request.proxy_headers, {});
    const std::string url = wire_url(request.url);
    configure(easy, request, url, exchange, headers, proxy_headers, *trust);
    const bool completed = run(handles.multi(), easy, exchange.idle);
    const long status = response_code(easy);
    handles.settle_after(completed);
    if (!completed && !exchange.not_modified) {
        return {};
    }
    exchange.result.status = static_cast<int32_t>(status);
    exchange.result.responded = true;
    return std::move(exchange.result);
}

}  // namespace vantoq::web
