// The sanitizer build's leak check for a process that ends with std::quick_exit.
#pragma once

#include <cstdlib>

#ifdef VANTOQ_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vantoq::util {

// LeakSanitizer checks from the hooks of exit, which std::quick_exit skips; this has it check at
// std::quick_exit as well. A build without it has nothing to check.
inline void check_leaks_at_quick_exit() {
#ifdef VANTOQ_LEAK_CHECK
    std::at_quick_exit([] { __lsan_do_leak_check(); });
#endif
}

}  // namespace vantoq::util
