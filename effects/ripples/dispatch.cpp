// Which kernel this build's ripple frames take: the choice
// (kernel_choice.cpp) asked with this build's widest kernel, and the entry
// points of the kernels this build has. Each build compiles this file with
// QTP_WIDEST_RIPPLE_KERNEL=<Name> (Plain for the plain-loops build), and
// refers to no kernel wider, so a narrower variant of the module leaves the
// wider kernels out altogether.
#include "ripples.h"

#if !defined(QTP_WIDEST_RIPPLE_KERNEL)
#error "each build compiles its dispatch with QTP_WIDEST_RIPPLE_KERNEL=<the widest kernel it has>"
#endif

namespace {

constexpr RippleKernel kWidest = RippleKernel::QTP_WIDEST_RIPPLE_KERNEL;

}  // namespace

RippleKernel rippleKernelFor(const RippleFrame &f) {
    // The plain-loops build has nothing to ask the CPU for.
    const RippleKernelSet cpu = kWidest == RippleKernel::Plain ? RippleKernelSet{} : cpuRippleKernels();
    return chooseRippleKernel(kWidest, cpu, f);
}

// A kernel wider than kWidest is named only in a discarded branch, so this
// build's code does not refer to it.
RippleKernelEntry rippleKernelEntry(RippleKernel k) {
    switch (k) {
#define QTP_ENTRY(Name)                                                        \
    case RippleKernel::Name:                                                   \
        if constexpr (RippleKernel::Name <= kWidest) return rippleWaves##Name; \
        break;
        QTP_RIPPLE_KERNELS_HERE(QTP_ENTRY)
#undef QTP_ENTRY
    default: break;
    }
    return rippleWavesPlain;  // the plain loops, and a kernel this build leaves out is never chosen
}

void rippleWaves(const RippleFrame &f) { rippleKernelEntry(rippleKernelFor(f))(f); }
