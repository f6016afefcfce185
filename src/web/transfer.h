// Process-wide and per-thread controls of every request.
#pragma once

#include <atomic>
#include <memory>
#include <string>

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

// The CA certificates of a PEM file, read now and trusted beside the system store by every later
// request; a file that cannot be read adds none, and the system store stays in force. Empty for
// none. Certificate and host-name checks are always on.
void set_extra_ca_file(std::string path);

// The certificate bundle that stands for the system store, for tests; empty: the system's own.
void set_system_ca_file(std::string path);

}  // namespace vantoq::web
