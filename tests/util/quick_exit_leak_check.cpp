// Leaks a block and ends with std::quick_exit, as the program does; the leak must be reported.
#include <cstdio>
#include <cstdlib>

#include "util/leak_check.h"

namespace {

// Out of line, so that nothing left in main's registers or stack still points at the block.
[[gnu::noinline]] void leak_a_block() {
    void* block = std::malloc(4096);
    // Printed, so that no compiler drops the allocation as unused.
    std::printf("leaked %p\n", block);
}

}  // namespace

int main() {
    vantoq::util::check_leaks_at_quick_exit();
    leak_a_block();
    std::quick_exit(0);
}
