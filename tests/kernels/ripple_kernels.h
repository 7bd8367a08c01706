// Every streaming ripple kernel this build has, whether or not the CPU's
// dispatch would choose it, and whether this CPU can run it (read by the
// tests themselves, not by the module's query).
#ifndef QTP_TESTS_KERNELS_RIPPLE_KERNELS_H
#define QTP_TESTS_KERNELS_RIPPLE_KERNELS_H

#include <ostream>

#include "cpu_features.h"
#include "ripples/ripples.h"

struct StreamingKernel {
    const char *name;
    void (*kernel)(const RippleFrame &);
    bool (*available)();
};

// How a test case names its kernel.
inline void PrintTo(const StreamingKernel &k, std::ostream *os) { *os << k.name; }

inline bool always() { return true; }
#if QTP_X86
inline bool hasAvx2() { return readCpuFeatures().rippleVectors().avx2; }
#endif
#if QTP_X86_64
inline bool hasAvx512() { return readCpuFeatures().rippleVectors().avx512; }
#endif

// One kernel a line (clang-format would pack the entries into columns).
// clang-format off
inline constexpr StreamingKernel kStreamingKernels[] = {
    {"Scalar", rippleWavesScalar, always},
#if QTP_AARCH64
    {"Neon", rippleWavesNeon, always},
#endif
#if QTP_X86
    {"Sse2", rippleWavesSse2, always},
    {"Avx2", rippleWavesAvx2, hasAvx2},
#endif
#if QTP_X86_64
    {"Avx512", rippleWavesAvx512, hasAvx512},
#endif
};
// clang-format on

#endif
