// The steps of one water-ripple frame after its arguments have been checked.
// Heights are 32-bit float words; P is previousHeights, C currentHeights,
// S the source pixels, D the destination pixels. Any of them may be the same
// object, so every step reads and writes memory in its defined loop order.
#ifndef QTP_EFFECTS_RIPPLES_H
#define QTP_EFFECTS_RIPPLES_H

#include <stdint.h>

#include "kernels.h"

// The single-precision value nearest 0.9.
constexpr uint32_t kDampingBits = 0x3F666666u;

struct RippleFrame {
    const uint32_t *src;
    uint32_t *dst;
    uint32_t *previous;
    uint32_t *current;
    int32_t width;
    int32_t height;
};

// Random splashes into previousHeights; draws 1 + 3 x (splash count) numbers.
void rippleSplashes(const RippleFrame &f, int32_t maxDrops);

// Propagation, exchange and render, in the order and precision the module
// defines them; what every faster path must match.
void rippleWavesPlain(const RippleFrame &f);

// The paths a frame may take: the plain loops, then every kernel of the
// kernel table (kernels.h), narrowest first within each CPU family.
#define QTP_RIPPLE_KERNEL_ENUM(Name, label) , Name
enum class RippleKernel { Plain QTP_ALL_RIPPLE_KERNELS(QTP_RIPPLE_KERNEL_ENUM) };
#undef QTP_RIPPLE_KERNEL_ENUM

// A set of kernels; the plain loops are in every one.
struct RippleKernelSet {
    uint32_t bits = 0;
    constexpr bool has(RippleKernel k) const { return k == RippleKernel::Plain || ((bits >> unsigned(k)) & 1u) != 0; }
    constexpr RippleKernelSet with(RippleKernel k) const { return {bits | (1u << unsigned(k))}; }
};

// Whether a kernel exists on this build's CPU family.
#define QTP_RIPPLE_KERNEL_IS(Name) k == RippleKernel::Name ||
constexpr bool rippleKernelHere(RippleKernel k) {
    return k == RippleKernel::Plain || QTP_RIPPLE_KERNELS_HERE(QTP_RIPPLE_KERNEL_IS) false;
}
#undef QTP_RIPPLE_KERNEL_IS

// The choice (kernel_choice.cpp), the same in every build:
// The kernels of this CPU family the CPU runs (and the system saves the
// registers of), asked of the CPU on every call.
RippleKernelSet cpuRippleKernels();

// The path a frame takes in a build whose widest kernel is `widest`, on a CPU
// that runs `cpu`: the plain loops whenever the buffers share memory (or the
// frame is beyond the rows' index range), otherwise the widest kernel of this
// family up to `widest` that the CPU runs.
RippleKernel chooseRippleKernel(RippleKernel widest, RippleKernelSet cpu, const RippleFrame &f);

// Whether the streaming rows may run f: its four buffers' first
// width x height words are disjoint and its size is in the rows' range.
bool rippleRowsApply(const RippleFrame &f);

// What --version says a frame takes.
const char *rippleKernelLabel(RippleKernel k);

// Each build's dispatch (dispatch.cpp, compiled with the build's widest
// kernel): the path this build takes for f on this CPU, and the entry point
// of each kernel the build has.
RippleKernel rippleKernelFor(const RippleFrame &f);
using RippleKernelEntry = void (*)(const RippleFrame &);
RippleKernelEntry rippleKernelEntry(RippleKernel k);

// Propagation, exchange and render by rippleKernelFor's path; the same bits
// as the plain loops (a NaN may carry another payload).
void rippleWaves(const RippleFrame &f);

// The streaming row kernels, each in ripples_<name>.cpp, for a frame
// rippleRowsApply accepts.
#define QTP_RIPPLE_KERNEL_DECLARE(Name, label) void rippleWaves##Name(const RippleFrame &f);
QTP_ALL_RIPPLE_KERNELS(QTP_RIPPLE_KERNEL_DECLARE)
#undef QTP_RIPPLE_KERNEL_DECLARE

#endif
