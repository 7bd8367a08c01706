// What this CPU runs, read by the tests themselves: CPUID through the
// compiler's <cpuid.h> and the system's register-saving mask through XGETBV,
// apart from the module's own query, so that a wrong feature name there
// cannot also set what the tests expect.
#ifndef QTP_TESTS_KERNELS_CPU_FEATURES_H
#define QTP_TESTS_KERNELS_CPU_FEATURES_H

#include <stdint.h>

#include "ripples/ripples.h"

#if QTP_X86
#include <cpuid.h>
#endif

struct CpuFeatures {
    bool avx2 = false, avx512f = false, avx512vl = false, avx512dq = false;

    // What each ripple kernel needs: AVX2's rows AVX2; the AVX-512 rows
    // AVX-512 F and VL besides.
    CpuVectors rippleVectors() const { return {avx2, avx2 && avx512f && avx512vl}; }
};

inline CpuFeatures readCpuFeatures() {
    CpuFeatures f;
#if QTP_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    // AVX state is usable only when the system has turned XSAVE on (OSXSAVE)
    // and saves the registers: XCR0 bits 1-2 (XMM, YMM) for AVX2, and 5-7
    // (opmasks, the upper halves of ZMM0-15, ZMM16-31) for AVX-512.
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return f;
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const uint64_t xcr0 = (uint64_t(hi) << 32) | lo;
    const bool ymm = (xcr0 & 0x06) == 0x06, zmm = (xcr0 & 0xE6) == 0xE6;
    if (__get_cpuid_max(0, nullptr) < 7) return f;
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = ymm && (b & bit_AVX2);
    f.avx512f = zmm && (b & bit_AVX512F);
    f.avx512vl = zmm && (b & bit_AVX512VL);
    f.avx512dq = zmm && (b & bit_AVX512DQ);
#endif
    return f;
}

#endif
