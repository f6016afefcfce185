// A posts query of 1,000 videos against the stand-in, end to end.
//
// The stand-in runs in a child process, so that this process's CPU time is the query tool's
// own. latency_ratio is the wall time over the least the query can take when every request
// waits 5 ms: one user-info, signature and page-token request each, 48 pages and 1,000 play
// addresses. cpu_per_row_us is the CPU time per listed row with no added latency;
// bare_cpu_per_row_us is that of a bare libcurl loop that sends the query's very requests over
// one handle, and cpu_ratio the first over the second, both measured in the same iterations.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/query_tool.h"
#include "service/stand_in.h"
#include "util/encoding.h"
#include "web/ca_trust.h"

namespace {

using namespace vantoq;
using std::chrono::milliseconds;

// Times whole queries of the query tool against a local server, next to a computed minimum or a
// bare libcurl loop. main forks two servers, one with latency and one without, and leaves pointers
// to them for the benchmarks. Both benchmarks drive a QueryTool through a BenchWindow, which
// counts rows and wakes run_query when the query ends. The CPU benchmark first asks its server
// over pipes what it received, turns those records into requests for send_bare, and starts timing
// after the server has reported the same list for both.
constexpr int kVideos = 1000;
// Rounds up to whole pages of 21: 1020 / 21 is 48 in integer division, where 1000 / 21 would give
// 47 and lose the last, partly filled page.
constexpr int kPages = (kVideos + 20) / 21;
// 3 + 48 + 1000 = 1051. The CPU benchmark accepts exactly this number, so a change in how many
// requests a query makes has to be carried over here.
constexpr int kRequests = 3 + kPages + kVideos;
constexpr milliseconds kLatency{5};
constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr const char* kPagePrefix = "/aweme/v1/aweme/post/";

// What the stand-in saw of a request.
struct SeenRequest {
    std::string method, target, cookie, user_agent;
    bool secure = false;
    bool operator==(const SeenRequest&) const = default;
};

// The field order must match from_lines. Tabs and newlines separate without being escaped, so a
// field must contain neither.
std::string to_line(const service::RecordedRequest& request) {
    return request.method + "\t" + request.target + "\t" + request.cookie + "\t" +
           request.user_agent + "\t" + (request.secure ? "1" : "0") + "\n";
}

std::vector<SeenRequest> from_lines(const std::string& text) {
    std::vector<SeenRequest> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        SeenRequest request;
        std::string secure;
        std::getline(fields, request.method, '\t');
        std::getline(fields, request.target, '\t');
        std::getline(fields, request.cookie, '\t');
        std::getline(fields, request.user_agent, '\t');
        std::getline(fields, secure);
        request.secure = secure == "1";
        seen.push_back(std::move(request));
    }
    return seen;
}

// A window that keeps only what the query leaves: the row count and whether it has ended.
class BenchWindow : public app::WindowPort {
public:
    // Must run before the click: with idle_ still true from the previous query, wait_for_end would
    // return at once.
    void reset() {
        std::lock_guard lock(mutex_);
        rows_ = 0;
        idle_ = false;
    }
    int wait_for_end() {
        std::unique_lock lock(mutex_);
        // The predicate also covers a query that ends before the wait starts.
        ended_.wait(lock, [&] { return idle_; });
        return rows_;
    }

protected:
    // The call runs on the caller's own thread, and the mutex stands in for the window thread's
    // one-at-a-time order. The do_ methods touch rows_ and idle_ without locking, so they depend
    // on being called through here. The mutex is not recursive: a call must not come back into
    // this method.
    void run_on_window_thread(const std::function<void()>& call) override {
        std::lock_guard lock(mutex_);
        call();
    }
    // Runs the call before returning instead of queueing it.
    void post_to_window_thread(std::function<void()> call) override { run_on_window_thread(call); }
    void do_unit_set_focus(app::Unit) override {}
    bool do_unit_disabled(app::Unit) override { return false; }
    void do_set_unit_disabled(app::Unit unit, bool disabled) override {
        // Enabling this button again is taken as the end of the query.
        if (unit == app::Unit::按钮1 && !disabled) {
            idle_ = true;
            ended_.notify_all();
        }
    }
    void do_edit_append_text(app::Unit, const std::string&) override {}
    std::string do_edit_content(app::Unit) override { return "bench_1000"; }
    int32_t do_edit_selection_length(app::Unit) override { return 0; }
    void do_set_edit_selection_length(app::Unit, int32_t) override {}
    int32_t do_combo_current_selection(app::Unit) override { return 0; }
    void do_list_clear(app::Unit) override {}
    void do_list_append_rows(app::Unit, std::vector<app::VideoRow> rows) override {
        rows_ += static_cast<int>(rows.size());
    }
    std::string do_list_get_cell(app::Unit, int32_t, int32_t) override { return {}; }
    int32_t do_list_row_count(app::Unit) override { return rows_; }
    int32_t do_list_selected_row(app::Unit) override { return -1; }
    void do_show_popup_menu() override {}
    bool do_clipboard_set_text(const std::string&) override { return true; }
    bool do_common_dialog_show(app::CommonDialog&) override { return false; }
    std::filesystem::path do_program_directory() override { return {}; }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int rows_ = 0;
    bool idle_ = false;
};

// The stand-in in a child process, which ends when this process closes its end of the pipe.
class StandInProcess {
public:
    explicit StandInProcess(milliseconds latency) {
        // Built before the fork, so that both processes hold the same path. The latency in the
        // name keeps the two servers of one run apart, with the endings -5 and -0.
        ca_file_ = (std::filesystem::temp_directory_path() /
                    ("vantoq-bench-ca-" + std::to_string(::getpid()) + "-" +
                     std::to_string(latency.count())))
                       .string();
        // ports brings the child's addresses up once, control takes one byte down per question,
        // and replies brings the answers up. The child must close its own copy of control's write
        // end, or it would never see that pipe end.
        int ports[2];
        int control[2];
        int replies[2];
        if (::pipe(ports) != 0 || ::pipe(control) != 0 || ::pipe(replies) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ports[0]);
            ::close(control[1]);
            ::close(replies[0]);
            {
                // Lives in an inner block so that its destructor runs before _Exit, which would
                // skip it.
                service::StandIn stand_in({.ca_file = ca_file_, .latency = latency});
                const std::string line = stand_in.host() + " " + stand_in.signature_service_url();
                // The extra byte is the terminating NUL, which tells the parent where the line
                // ends.
                if (::write(ports[1], line.c_str(), line.size() + 1) < 0) {
                    std::_Exit(1);
                }
                std::size_t reported = 0;
                // Blocks until the parent asks. read returns 0 once every copy of the write end is
                // closed, which ends the loop.
                for (char byte; ::read(control[0], &byte, 1) > 0;) {
                    const std::vector<service::RecordedRequest> all = stand_in.requests();
                    std::string text;
                    // reported outlives the question, so an answer holds just the new requests:
                    // after 1051 have been sent, the next one starts at index 1051.
                    for (; reported < all.size(); ++reported) {
                        text += to_line(all[reported]);
                    }
                    // The byte count goes first because a pipe keeps no message boundaries. With
                    // nothing new, the answer is a 0 and a newline.
                    text = std::to_string(text.size()) + "\n" + text;
                    if (!write_all(replies[1], text)) {
                        std::_Exit(1);
                    }
                }
            }
            std::_Exit(0);
        }
        ::close(ports[1]);
        ::close(control[0]);
        ::close(replies[1]);
        control_ = control[1];
        replies_ = replies[0];
        std::string line;
        char c;
        while (::read(ports[0], &c, 1) == 1 && c != '\0') {
            line += c;
        }
        ::close(ports[0]);
        const std::string host = line.substr(0, line.find(' '));
        // The text before the space serves as the first three endpoints, the text after it as the
        // signature service's URL.
        endpoints_ = {host, host, host, line.substr(line.find(' ') + 1)};
    }
    // The order matters: closing control makes the child leave its loop, waitpid waits until it
    // has gone, and the CA file is removed last.
    ~StandInProcess() {
        ::close(control_);
        ::close(replies_);
        ::waitpid(pid_, nullptr, 0);
        std::filesystem::remove(ca_file_);
    }

    const app::Endpoints& endpoints() const { return endpoints_; }
    const std::string& ca_file() const { return ca_file_; }

    // The requests that arrived since the last call.
    std::vector<SeenRequest> take_requests() const {
        if (::write(control_, "?", 1) != 1) {
            return {};
        }
        std::string length;
        // Reads single bytes so as not to run past the newline into the text.
        for (char c; ::read(replies_, &c, 1) == 1 && c != '\n';) {
            length += c;
        }
        if (length.empty()) {
            return {};
        }
        std::string text(std::stoul(length), '\0');
        for (std::size_t got = 0; got < text.size();) {
            // A read may return less than asked, since a pipe holds a limited amount and the child
            // refills it while this loop drains it.
            const ssize_t count = ::read(replies_, text.data() + got, text.size() - got);
            if (count <= 0) {
                return {};
            }
            got += static_cast<std::size_t>(count);
        }
        return from_lines(text);
    }

private:
    // Repeats because write may take just a part of the text.
    static bool write_all(int fd, const std::string& text) {
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t count = ::write(fd, text.data() + sent, text.size() - sent);
            if (count <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    pid_t pid_ = -1;
    int control_ = -1;
    int replies_ = -1;
    std::string ca_file_;
    app::Endpoints endpoints_;
};

double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One query; the rows it listed.
int run_query(app::QueryTool& tool, BenchWindow& window) {
    window.reset();
    tool.on_query_clicked();
    return window.wait_for_end();
}

// One request as the query tool puts it on the wire, for the bare loop to send again.
struct WireRequest {
    std::string url;
    std::vector<std::string> headers;
    std::string agent;  // given to libcurl as its user agent when not empty
};

// The query's requests with the header lines that its two request routines send: the signature
// goes out through the WinInet routine, whose agent is libcurl's, and the rest through the
// WinHttp routine, the list pages with the cookie jar first.
std::vector<WireRequest> wire_requests(const std::vector<SeenRequest>& seen,
                                       const app::Endpoints& endpoints) {
    std::vector<WireRequest> requests;
    for (const SeenRequest& request : seen) {
        WireRequest wire;
        // The empty entry keeps the Referer's place between the other two until the loop at the
        // end fills it in.
        const std::string defaults[] = {"Accept: */*", "", "Accept-Language: zh-cn"};
        if (!request.secure) {
            // Drops the target's leading slash, so the configured URL has to end in one.
            wire.url = endpoints.signature_service_url + request.target.substr(1);
            wire.headers.assign(std::begin(defaults), std::end(defaults));
            wire.agent = kDefaultAgent;
        } else {
            wire.url = "https://" + endpoints.web_api_host + request.target;
            if (request.target.starts_with(kPagePrefix)) {
                // The semicolon is libcurl's notation for a header without a value; given
                // "Cookie:" it would send no such line.
                wire.headers.push_back(request.cookie.empty() ? "Cookie;"
                                                              : "Cookie: " + request.cookie);
            }
            const std::string agent = "User-Agent: " + request.user_agent;
            // The agent's place depends on its value: the default goes after the Accept lines,
            // another one before them. A list page with its own agent thus sends Cookie,
            // User-Agent, Accept, Referer, Accept-Language.
            if (request.user_agent != kDefaultAgent) {
                wire.headers.push_back(agent);
            }
            wire.headers.insert(wire.headers.end(), std::begin(defaults), std::end(defaults));
            if (request.user_agent == kDefaultAgent) {
                wire.headers.push_back(agent);
            }
        }
        for (std::string& line : wire.headers) {
            if (line.empty()) {
                line = "Referer: " + wire.url;
            }
        }
        requests.push_back(std::move(wire));
    }
    return requests;
}

// libcurl aborts the transfer if the return value differs from the number of bytes handed over.
// The data has no terminating NUL, hence the explicit length.
size_t keep_body(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// The requests one after another over one handle, the bodies kept.
void send_bare(const std::vector<WireRequest>& requests, const std::string& ca_file) {
    // The handle keeps connections open between transfers, so later requests to the same host can
    // skip the TCP and TLS set-up.
    CURL* easy = curl_easy_init();
    std::string body;
    for (const WireRequest& request : requests) {
        curl_slist* headers = nullptr;
        for (const std::string& line : request.headers) {
            headers = curl_slist_append(headers, line.c_str());
        }
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // Options persist on the handle; null clears the agent that an earlier request set.
        curl_easy_setopt(easy, CURLOPT_USERAGENT,
                         request.agent.empty() ? nullptr : request.agent.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(easy);
        // libcurl does not copy the list, so it must stay alive until the transfer is over.
        curl_slist_free_all(headers);
    }
    curl_easy_cleanup(easy);
}

// Set by main before the benchmarks run, because a registered benchmark function receives nothing
// but its State.
StandInProcess* slow_stand_in;
StandInProcess* fast_stand_in;

void BM_PostsQueryWithLatency(benchmark::State& state) {
    web::set_extra_ca_file(slow_stand_in->ca_file());
    BenchWindow window;
    app::QueryTool tool(window, app::query_dispatcher(slow_stand_in->endpoints()));
    int rows = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rows = run_query(tool, window);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (rows != kVideos) {
        state.SkipWithError("the query did not list every video");
    }
    state.counters["rows"] = rows;
    // The mean time of a query over 1051 * 0.005 = 5.255 s. Three queries that take 15.765 s in
    // all give 1.0.
    state.counters["latency_ratio"] =
        wall / static_cast<double>(state.iterations()) / (kRequests * 0.005);
}

void BM_CpuPerListedRow(benchmark::State& state) {
    const StandInProcess& stand_in = *fast_stand_in;
    web::set_extra_ca_file(stand_in.ca_file());
    BenchWindow window;
    app::QueryTool tool(window, app::query_dispatcher(stand_in.endpoints()));
    // A first query, untimed, shows the requests for the bare loop; the loop must send the same.
    stand_in.take_requests();
    const int rows = run_query(tool, window);
    const std::vector<SeenRequest> seen = stand_in.take_requests();
    const std::vector<WireRequest> requests = wire_requests(seen, stand_in.endpoints());
    send_bare(requests, stand_in.ca_file());
    // The last take_requests returns what send_bare caused. The comparison covers order and
    // repeats, but just the fields of SeenRequest; the other header lines are not part of it.
    if (rows != kVideos || seen.size() != kRequests || stand_in.take_requests() != seen) {
        state.SkipWithError("the bare loop does not send the query's requests");
        return;
    }
    double app_cpu = 0;
    double bare_cpu = 0;
    for (auto _ : state) {
        // The counter covers the whole process, so the query must have ended before the bare loop
        // starts, or its work would be charged to the loop.
        double start = process_cpu_seconds();
        run_query(tool, window);
        app_cpu += process_cpu_seconds() - start;
        start = process_cpu_seconds();
        send_bare(requests, stand_in.ca_file());
        bare_cpu += process_cpu_seconds() - start;
    }
    // Turns total seconds into microseconds per row: with 10 iterations of 1000 rows the factor is
    // 100, so 0.5 s in all is 50 us a row.
    const double per_row = 1e6 / static_cast<double>(state.iterations()) / rows;
    state.counters["cpu_per_row_us"] = app_cpu * per_row;
    state.counters["bare_cpu_per_row_us"] = bare_cpu * per_row;
    state.counters["cpu_ratio"] = app_cpu / bare_cpu;
}

BENCHMARK(BM_PostsQueryWithLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuPerListedRow)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Forked before this process starts any thread.
    StandInProcess slow(kLatency);
    // This child inherits the write end of slow's control pipe. Locals are destroyed in reverse
    // order, so fast's child is gone before slow closes its end; the other way round, slow would
    // wait for a child that never sees its pipe end.
    StandInProcess fast(milliseconds(0));
    slow_stand_in = &slow;
    fast_stand_in = &fast;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
