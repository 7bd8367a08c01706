#include "system.h"

#include <thread>

#include <unistd.h>

namespace qtp::render {

uint64_t physicalMemoryMiB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return uint64_t(1) << 20;
    return uint64_t(pages) * uint64_t(size) >> 20;
}

unsigned coreCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace qtp::render
