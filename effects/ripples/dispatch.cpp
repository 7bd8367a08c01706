// Which path a ripple frame takes. The streaming rows reorder the frame's
// memory traffic, which is invisible only when no two of the four buffers
// share memory; any sharing (the same object twice, or overlapping memory)
// takes the plain loops, whose order then defines the result. Otherwise the
// frame takes the widest kernel both this build and the CPU have.
#include "ripples.h"

namespace {

// The widest ripple kernel compiled into this build: the plain-loops build
// has none, and the variants that measure a narrower one leave the wider
// ones out altogether. In RippleKernel's order, so that the kernels a build
// has can be told by the preprocessor.
#if defined(QTP_PLAIN_ONLY)
#define QTP_WIDEST_RIPPLE_KERNEL 0
#elif (QTP_WASM_SIMD128 || QTP_AARCH64) && !defined(QTP_SCALAR_ONLY)
#define QTP_WIDEST_RIPPLE_KERNEL 2  // SIMD128's or NEON's two doubles in SSE2's place
#elif !QTP_X86 || defined(QTP_SCALAR_ONLY)
#define QTP_WIDEST_RIPPLE_KERNEL 1
#elif defined(QTP_SSE2_ONLY)
#define QTP_WIDEST_RIPPLE_KERNEL 2
#elif defined(QTP_AVX2_ONLY) || !QTP_X86_64
#define QTP_WIDEST_RIPPLE_KERNEL 3
#else
#define QTP_WIDEST_RIPPLE_KERNEL 4
#endif
constexpr RippleKernel kWidest = static_cast<RippleKernel>(QTP_WIDEST_RIPPLE_KERNEL);
static_assert(static_cast<int>(RippleKernel::Plain) == 0 && static_cast<int>(RippleKernel::Avx512) == 4,
              "RippleKernel's order is the build's widest kernel's number");

struct Range {
    uintptr_t lo, hi;  // bytes [lo, hi)
};

Range wordsAt(const uint32_t *p, int64_t cells) {
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p);
    return {lo, lo + uintptr_t(cells) * 4};
}

bool disjoint(Range a, Range b) { return a.hi <= b.lo || b.hi <= a.lo; }

}  // namespace

bool rippleRowsApply(const RippleFrame &f) {
    if (f.width <= 0 || f.height <= 0) return false;
    // Cell indices and render targets (at most cells + width) in 32 bits.
    const int64_t cells = int64_t(f.width) * f.height;
    if (cells + 2 * int64_t(f.width) >= (int64_t(1) << 31)) return false;
    const Range r[4] = {wordsAt(f.src, cells), wordsAt(f.dst, cells), wordsAt(f.previous, cells),
                        wordsAt(f.current, cells)};
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (!disjoint(r[a], r[b])) return false;
    return true;
}

RippleKernel chooseRippleKernel(RippleKernel widest, CpuVectors cpu, const RippleFrame &f) {
    if (widest == RippleKernel::Plain || !rippleRowsApply(f)) return RippleKernel::Plain;
    if (widest == RippleKernel::Avx512 && cpu.avx512) return RippleKernel::Avx512;
    if (widest >= RippleKernel::Avx2 && cpu.avx2) return RippleKernel::Avx2;
    return widest == RippleKernel::Scalar ? RippleKernel::Scalar : RippleKernel::Sse2;
}

// Asked on every call: libgcc answers from what it read from the CPU once,
// and claims AVX2 and AVX-512 only when the system saves their registers.
// Each kernel is asked for by the list of sets it is compiled for.
CpuVectors cpuVectors() {
#if QTP_X86
    __builtin_cpu_init();
    return {QTP_CPU_RUNS(QTP_AVX2_SETS), QTP_CPU_RUNS(QTP_AVX512_SETS)};
#else
    return {false, false};
#endif
}

RippleKernel rippleKernelFor(const RippleFrame &f) {
    // The plain-loops build has nothing to ask the CPU for.
    const CpuVectors cpu = kWidest == RippleKernel::Plain ? CpuVectors{false, false} : cpuVectors();
    return chooseRippleKernel(kWidest, cpu, f);
}

RippleKernelEntry rippleKernelEntry(RippleKernel k) {
    switch (k) {
#if QTP_WIDEST_RIPPLE_KERNEL >= 1
    case RippleKernel::Scalar: return rippleWavesScalar;
#endif
#if QTP_WIDEST_RIPPLE_KERNEL >= 2 && QTP_WASM_SIMD128
    case RippleKernel::Sse2: return rippleWavesSimd128;
#elif QTP_WIDEST_RIPPLE_KERNEL >= 2 && QTP_AARCH64
    case RippleKernel::Sse2: return rippleWavesNeon;
#elif QTP_WIDEST_RIPPLE_KERNEL >= 2
    case RippleKernel::Sse2: return rippleWavesSse2;
#endif
#if QTP_WIDEST_RIPPLE_KERNEL >= 3
    case RippleKernel::Avx2: return rippleWavesAvx2;
#endif
#if QTP_WIDEST_RIPPLE_KERNEL >= 4
    case RippleKernel::Avx512: return rippleWavesAvx512;
#endif
    default: return rippleWavesPlain;  // the plain loops, and a kernel this build leaves out is never chosen
    }
}

void rippleWaves(const RippleFrame &f) { rippleKernelEntry(rippleKernelFor(f))(f); }
