// Which path a ripple frame takes, the same in every build: each build's
// dispatch asks it with the widest kernel that build has. The streaming rows
// reorder the frame's memory traffic, which is invisible only when no two of
// the four buffers share memory; any sharing (the same object twice, or
// overlapping memory) takes the plain loops, whose order then defines the
// result. Otherwise the frame takes the widest kernel both the build and the
// CPU have.
#include "ripples.h"

namespace {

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

RippleKernel chooseRippleKernel(RippleKernel widest, RippleKernelSet cpu, const RippleFrame &f) {
    if (widest == RippleKernel::Plain || !rippleRowsApply(f)) return RippleKernel::Plain;
    RippleKernel chosen = RippleKernel::Plain;
#define QTP_CONSIDER(Name) \
    if (RippleKernel::Name <= widest && cpu.has(RippleKernel::Name)) chosen = RippleKernel::Name;
    QTP_RIPPLE_KERNELS_HERE(QTP_CONSIDER)
#undef QTP_CONSIDER
    return chosen;
}

// Asked on every call: libgcc answers from what it read from the CPU once,
// and claims AVX2 and AVX-512 only when the system saves their registers.
// Each kernel is asked for by the list of sets it is compiled for; one with
// none is there wherever its family is.
RippleKernelSet cpuRippleKernels() {
    RippleKernelSet runs;
#define QTP_ASK(Name) \
    if (QTP_CPU_RUNS(QTP_RIPPLE_KERNEL_SETS_##Name)) runs = runs.with(RippleKernel::Name);
    QTP_RIPPLE_KERNELS_HERE(QTP_ASK)
#undef QTP_ASK
    return runs;
}

const char *rippleKernelLabel(RippleKernel k) {
    switch (k) {
    case RippleKernel::Plain: return "the plain loops";
#define QTP_LABEL(Name, label) \
    case RippleKernel::Name: return label;
        QTP_ALL_RIPPLE_KERNELS(QTP_LABEL)
#undef QTP_LABEL
    }
    return "an unknown kernel";
}
