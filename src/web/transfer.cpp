/*
 * Keeps a per-thread pointer to the stop flag in force, which a CancelScope sets when made and
 * puts back when destroyed.
 */
#include "web/transfer.h"

namespace vantoq::web {
namespace {

thread_local const std::atomic<bool>* current_stop = nullptr;

}  // namespace

CancelScope::CancelScope(std::shared_ptr<const std::atomic<bool>> stop)
    : stop_(std::move(stop)), outer_(current_stop) {
    current_stop = stop_.get();
}

CancelScope::~CancelScope() {
    current_stop = outer_;
}

bool cancelled_on_this_thread() {
    return current_stop != nullptr && current_stop->load(std::memory_order_relaxed);
}

}  // namespace vantoq::web
