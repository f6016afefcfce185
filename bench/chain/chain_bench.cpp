// A posts query of 1,000 videos against the stand-in, end to end.
//
// The stand-in runs in a child process, so that this process's CPU time is the query tool's
// own. latency_ratio is the wall time over the least the query can take when every request
// waits 5 ms: one user-info, signature and page-token request each, 48 pages and 1,000 play
// addresses. cpu_per_row is the CPU time per listed row with no added latency.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/query_tool.h"
#include "service/stand_in.h"
#include "util/encoding.h"
#include "web/transfer.h"

namespace {

using namespace vantoq;
using std::chrono::milliseconds;

constexpr int kVideos = 1000;
constexpr int kPages = (kVideos + 20) / 21;
constexpr int kRequests = 3 + kPages + kVideos;
constexpr milliseconds kLatency{5};

// A window that keeps only what the query leaves: the row count and whether it has ended.
class BenchWindow : public app::WindowPort {
public:
    void reset() {
        std::lock_guard lock(mutex_);
        rows_ = 0;
        idle_ = false;
    }
    int wait_for_end() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return idle_; });
        return rows_;
    }

protected:
    void run_on_window_thread(const std::function<void()>& call) override {
        std::lock_guard lock(mutex_);
        call();
    }
    void post_to_window_thread(std::function<void()> call) override { run_on_window_thread(call); }
    void do_unit_set_focus(app::Unit) override {}
    bool do_unit_disabled(app::Unit) override { return false; }
    void do_set_unit_disabled(app::Unit unit, bool disabled) override {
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
        ca_file_ = (std::filesystem::temp_directory_path() /
                    ("vantoq-bench-ca-" + std::to_string(::getpid()) + "-" +
                     std::to_string(latency.count())))
                       .string();
        int ports[2];
        int control[2];
        if (::pipe(ports) != 0 || ::pipe(control) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ports[0]);
            ::close(control[1]);
            {
                service::StandIn stand_in({.ca_file = ca_file_, .latency = latency});
                const std::string line = stand_in.host() + " " + stand_in.signature_service_url();
                if (::write(ports[1], line.c_str(), line.size() + 1) < 0) {
                    std::_Exit(1);
                }
                char byte;
                while (::read(control[0], &byte, 1) > 0) {
                }
            }
            std::_Exit(0);
        }
        ::close(ports[1]);
        ::close(control[0]);
        control_ = control[1];
        std::string line;
        char c;
        while (::read(ports[0], &c, 1) == 1 && c != '\0') {
            line += c;
        }
        ::close(ports[0]);
        const std::string host = line.substr(0, line.find(' '));
        endpoints_ = {host, host, host, line.substr(line.find(' ') + 1)};
    }
    ~StandInProcess() {
        ::close(control_);
        ::waitpid(pid_, nullptr, 0);
        std::filesystem::remove(ca_file_);
    }

    const app::Endpoints& endpoints() const { return endpoints_; }
    const std::string& ca_file() const { return ca_file_; }

private:
    pid_t pid_ = -1;
    int control_ = -1;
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
    state.counters["latency_ratio"] =
        wall / static_cast<double>(state.iterations()) / (kRequests * 0.005);
}

void BM_CpuPerListedRow(benchmark::State& state) {
    web::set_extra_ca_file(fast_stand_in->ca_file());
    BenchWindow window;
    app::QueryTool tool(window, app::query_dispatcher(fast_stand_in->endpoints()));
    int rows = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = process_cpu_seconds();
        rows = run_query(tool, window);
        cpu += process_cpu_seconds() - start;
    }
    state.counters["cpu_per_row_us"] = cpu / static_cast<double>(state.iterations()) / rows * 1e6;
}

BENCHMARK(BM_PostsQueryWithLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuPerListedRow)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Forked before this process starts any thread.
    StandInProcess slow(kLatency);
    StandInProcess fast(milliseconds(0));
    slow_stand_in = &slow;
    fast_stand_in = &fast;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
