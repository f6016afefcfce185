// The stop that aborts the requests of one thread.
#pragma once

#include <atomic>
#include <memory>

namespace vantoq::web {

// While a scope lives, every request on its thread aborts promptly once `stop` is set, and a
// request started after that fails at once. An aborted request is a failed request: empty body,
// no status. Scopes nest; the innermost one is in force. A scope ends on the thread that
// made it.
class CancelScope {
public:
    explicit CancelScope(std::shared_ptr<const std::atomic<bool>> stop);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::shared_ptr<const std::atomic<bool>> stop_;
    const std::atomic<bool>* outer_;
};

// True when the innermost scope of this thread has been told to stop.
bool cancelled_on_this_thread();

}  // namespace vantoq::web
