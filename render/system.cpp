/*
 * Answers questions about the machine through sysconf, the thread library and compiler built-ins.
 * The functions share no state, and each has a fallback answer instead of an error.
 */
#include "system.h"

#include <thread>

#include <unistd.h>

namespace qtp::render {

uint64_t physicalMemoryMiB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return uint64_t(1) << 20;
    // The product is taken in 64 bits before the shift turns bytes into MiB: 4194304 pages of 4096
    // bytes give 16384.
    return uint64_t(pages) * uint64_t(size) >> 20;
}

unsigned coreCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

std::string cpuFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    std::string all;
    auto add = [&](bool has, const char *name) {
        if (has) all += (all.empty() ? "" : " ") + std::string(name);
    };
    add(__builtin_cpu_supports("sse2"), "SSE2");
    add(__builtin_cpu_supports("avx2"), "AVX2");
    add(__builtin_cpu_supports("avx512f"), "AVX-512F");
    add(__builtin_cpu_supports("avx512vl"), "AVX-512VL");
    return all.empty() ? "none of the module's" : all;
#elif defined(__aarch64__)
    return "NEON";  // every AArch64 CPU has it
#else
    return "none of the module's";
#endif
}

}  // namespace qtp::render
