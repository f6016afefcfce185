// The state of the running query: the query globals and the stop token of each query chain.
//
// For a chain routine: a query is a chain of threads, each started by the one before with
// QueryTool::thread_start(), and every thread of a chain carries the chain's StopToken. "停止"
// sets it; from then on the chain's window calls are dropped (app/window_port.h), its writes to
// the query globals below are dropped, its thread_start() starts nothing, and web requests on
// its threads abort, since every chain thread runs inside a web::CancelScope over the token.
// A routine therefore runs on to its natural end; a loop that would retry forever on empty
// answers must also end when chain_stop_requested() says so.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vantoq::app {

// Shared by the threads of one query chain; once stopped, it stays stopped.
class StopToken {
public:
    // A token of no chain: never stopped, and requesting a stop does nothing.
    StopToken() = default;
    static StopToken make();

    bool stop_requested() const { return flag_ && flag_->load(std::memory_order_acquire); }
    // False for the token of no chain.
    bool request_stop() const;
    bool names_chain() const { return flag_ != nullptr; }
    // The flag itself, for web::CancelScope; null for the token of no chain.
    std::shared_ptr<const std::atomic<bool>> flag() const { return flag_; }

private:
    explicit StopToken(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The stop token of the chain that the calling thread belongs to: the token of no chain on the
// window's thread and on an export's thread.
const StopToken& current_chain();
inline bool chain_stop_requested() {
    return current_chain().stop_requested();
}
// Makes the calling thread a thread of that chain; thread_start does it for each thread it starts.
void join_chain(StopToken chain);

// A thread of a query chain as "停止" reaches it; the default names no thread (the handle 0).
struct ThreadHandle {
    StopToken chain;
};

// Ends the chain of the named thread; true when the chain was told to stop.
bool terminate_thread(const ThreadHandle& handle);

// worker_thread_handle, query_uid, query_signature and query_dytk. Empty at start and never
// reset between queries. Any thread may read them; a write from a stopped chain is dropped, so
// a stopped query can never overwrite what a later one stored.
class QueryState {
public:
    ThreadHandle worker_thread_handle() const;
    std::string query_uid() const;
    std::string query_signature() const;
    std::string query_dytk() const;

    void set_query_uid(std::string uid);
    void set_query_signature(std::string signature);
    void set_query_dytk(std::string dytk);

    // Unless the calling thread's chain has been stopped, calls `start` with the chain for the
    // next thread (the caller's, or a new one off any chain) and, when it started the thread,
    // stores that thread's handle in worker_thread_handle. False when no thread was started.
    bool start_worker_thread(const std::function<bool(const StopToken& chain)>& start);

private:
    void write(std::string& global, std::string value);

    mutable std::mutex mutex_;
    ThreadHandle worker_thread_handle_;
    std::string query_uid_;
    std::string query_signature_;
    std::string query_dytk_;
};

}  // namespace vantoq::app
