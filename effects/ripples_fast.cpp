// When the streaming ripple rows may stand in for the plain loops. They
// reorder the frame's memory traffic, which is invisible only when no two of
// the four buffers share memory; any sharing (the same object twice, or
// overlapping memory) must take the plain loops, whose order then defines
// the result.
#include "pixels.h"
#include "ripples.h"

namespace {

struct Range {
    uintptr_t lo, hi;  // bytes [lo, hi)
};

Range wordsAt(const uint32_t *p, int64_t cells)
{
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p);
    return {lo, lo + uintptr_t(cells) * 4};
}

bool disjoint(Range a, Range b)
{
    return a.hi <= b.lo || b.hi <= a.lo;
}

}  // namespace

bool rippleRowsApply(const RippleFrame &f)
{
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

RippleKernel chooseRippleKernel(RippleKernel widest, CpuVectors cpu, const RippleFrame &f)
{
    if (widest == RippleKernel::Plain || !rippleRowsApply(f)) return RippleKernel::Plain;
    if (widest == RippleKernel::Avx512 && cpu.avx512) return RippleKernel::Avx512;
    if (widest >= RippleKernel::Avx2 && cpu.avx2) return RippleKernel::Avx2;
    return widest == RippleKernel::Scalar ? RippleKernel::Scalar : RippleKernel::Sse2;
}

// Asked on every call: libgcc answers from what it read from the CPU once,
// and claims AVX2 and AVX-512 only when the system saves their registers.
// The AVX-512 kernel needs F and VL (its 32-bit lanes are AVX2 and VL).
CpuVectors cpuVectors()
{
#if QTP_X86
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    return {avx2, avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")};
#else
    return {false, false};
#endif
}
