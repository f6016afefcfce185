/*
 * Keeps what the threads of a query share: a stop flag for each chain, and the texts one thread
 * stores for the next. A thread finds its chain through a thread-local token, which write() and
 * start_worker_thread() consult before they change anything. One mutex guards the handle and the
 * texts; the flag is atomic and is set without it.
 */
#include "app/query_state.h"

namespace vantoq::app {

namespace {
thread_local StopToken this_threads_chain;
}  // namespace

StopToken StopToken::make() {
    return StopToken(std::make_shared<std::atomic<bool>>(false));
}

bool StopToken::request_stop() const {
    if (!flag_) {
        return false;
    }
    flag_->store(true, std::memory_order_release);
    return true;
}

const StopToken& current_chain() {
    return this_threads_chain;
}

void join_chain(StopToken chain) {
    this_threads_chain = std::move(chain);
}

bool terminate_thread(const ThreadHandle& handle) {
    // Only sets the flag, and does not wait for the thread to end. Also true for a chain stopped
    // earlier.
    return handle.chain.request_stop();
}

ThreadHandle QueryState::worker_thread_handle() const {
    std::lock_guard lock(mutex_);
    return worker_thread_handle_;
}

std::string QueryState::query_uid() const {
    std::lock_guard lock(mutex_);
    return query_uid_;
}

std::string QueryState::query_signature() const {
    std::lock_guard lock(mutex_);
    return query_signature_;
}

std::string QueryState::query_dytk() const {
    std::lock_guard lock(mutex_);
    return query_dytk_;
}

void QueryState::set_query_uid(std::string uid) {
    write(query_uid_, std::move(uid));
}

void QueryState::set_query_signature(std::string signature) {
    write(query_signature_, std::move(signature));
}

void QueryState::set_query_dytk(std::string dytk) {
    write(query_dytk_, std::move(dytk));
}

// All in one step under the lock: a stopped chain can then never overwrite the handle of a query
// started after the stop.
bool QueryState::start_worker_thread(const std::function<bool(const StopToken& chain)>& start) {
    // Held while `start` runs, so `start` must not call back into this object: the mutex is not
    // recursive.
    std::lock_guard lock(mutex_);
    const StopToken& caller = current_chain();
    if (caller.stop_requested()) {
        return false;
    }
    // A successor shares its caller's token, so one stop reaches the whole chain; a caller off any
    // chain begins a new one.
    const StopToken chain = caller.names_chain() ? caller : StopToken::make();
    if (!start(chain)) {
        return false;
    }
    worker_thread_handle_ = ThreadHandle{chain};
    return true;
}

void QueryState::write(std::string& global, std::string value) {
    std::lock_guard lock(mutex_);
    // A thread off any chain is never stopped, so its writes go through.
    if (!current_chain().stop_requested()) {
        global = std::move(value);
    }
}

}  // namespace vantoq::app
