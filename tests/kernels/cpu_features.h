// What this CPU runs, read by the tests themselves: CPUID through the
// compiler's <cpuid.h> and the system's register-saving mask through XGETBV,
// apart from the module's own query, so that a wrong feature name there
// cannot also set what the tests expect.
#ifndef QTP_TESTS_KERNELS_CPU_FEATURES_H
#define QTP_TESTS_KERNELS_CPU_FEATURES_H

#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ripples/ripples.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

struct CpuFeatures {
    bool avx2 = false, fma = false, avx512f = false, avx512vl = false, avx512dq = false;

    // Whether the CPU runs an instruction set the kernel table names. A set
    // the table comes to name needs its CPUID bit read here.
    bool has(const char *set) const {
        const struct {
            const char *name;
            bool seen;
        } sets[] = {{"avx2", avx2}, {"fma", fma}, {"avx512f", avx512f}, {"avx512vl", avx512vl}, {"avx512dq", avx512dq}};
        for (const auto &s : sets)
            if (std::strcmp(s.name, set) == 0) return s.seen;
        std::fprintf(stderr, "cpu_features.h reads no CPUID bit for %s\n", set);
        std::abort();
    }

    // The kernels of this build's family the CPU runs: each needs every set
    // of its row of the kernel table.
    RippleKernelSet rippleKernels() const {
        RippleKernelSet runs;
#define QTP_TEST_HAS(set) &&has(#set)
#define QTP_TEST_KERNEL(Name) \
    if (true QTP_RIPPLE_KERNEL_SETS_##Name(QTP_TEST_HAS)) runs = runs.with(RippleKernel::Name);
        QTP_RIPPLE_KERNELS_HERE(QTP_TEST_KERNEL)
#undef QTP_TEST_KERNEL
#undef QTP_TEST_HAS
        return runs;
    }
};

inline CpuFeatures readCpuFeatures() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    // AVX state is usable only when the system has turned XSAVE on (OSXSAVE)
    // and saves the registers: XCR0 bits 1-2 (XMM, YMM) for AVX2, and 5-7
    // (opmasks, the upper halves of ZMM0-15, ZMM16-31) for AVX-512.
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return f;
    const bool fmaBit = (c & bit_FMA) != 0;
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const uint64_t xcr0 = (uint64_t(hi) << 32) | lo;
    const bool ymm = (xcr0 & 0x06) == 0x06, zmm = (xcr0 & 0xE6) == 0xE6;
    if (__get_cpuid_max(0, nullptr) < 7) return f;
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = ymm && (b & bit_AVX2);
    f.fma = ymm && fmaBit;
    f.avx512f = zmm && (b & bit_AVX512F);
    f.avx512vl = zmm && (b & bit_AVX512VL);
    f.avx512dq = zmm && (b & bit_AVX512DQ);
#endif
    return f;
}

#endif
