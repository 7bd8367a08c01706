// The steps of one water-ripple frame after its arguments have been checked.
// Heights are 32-bit float words; P is previousHeights, C currentHeights,
// S the source pixels, D the destination pixels. Any of them may be the same
// object, so every step reads and writes memory in its defined loop order.
#ifndef QTP_EFFECTS_RIPPLES_H
#define QTP_EFFECTS_RIPPLES_H

#include <stdint.h>

#include "target.h"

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

// The paths a frame may take, each narrower than the next.
enum class RippleKernel { Plain, Scalar, Sse2, Avx2, Avx512 };

// What the CPU can run (and the system saves the registers of).
struct CpuVectors {
    bool avx2, avx512;
};
CpuVectors cpuVectors();

// The path a frame takes in a build whose widest kernel is `widest`, on a CPU
// with `cpu`: the plain loops whenever the buffers share memory (or the frame
// is beyond the rows' index range), otherwise the widest kernel both have.
RippleKernel chooseRippleKernel(RippleKernel widest, CpuVectors cpu, const RippleFrame &f);

// The path this build takes for f on this CPU, and the kernel that runs it.
RippleKernel rippleKernelFor(const RippleFrame &f);
using RippleKernelEntry = void (*)(const RippleFrame &);
RippleKernelEntry rippleKernelEntry(RippleKernel k);

// Propagation, exchange and render by rippleKernelFor's path; the same bits
// as the plain loops (a NaN may carry another payload).
void rippleWaves(const RippleFrame &f);

// The streaming row kernels, for a frame whose four buffers' first
// width x height words are disjoint and whose size rippleRowsApply accepts.
bool rippleRowsApply(const RippleFrame &f);
void rippleWavesScalar(const RippleFrame &f);  // one double a cell, no vector instruction
#if QTP_X86
void rippleWavesSse2(const RippleFrame &f);
void rippleWavesAvx2(const RippleFrame &f);
#endif
#if QTP_AARCH64
void rippleWavesNeon(const RippleFrame &f);  // two doubles a vector, in SSE2's place
#endif
#if QTP_WASM_SIMD128
void rippleWavesSimd128(const RippleFrame &f);  // two doubles a vector, in SSE2's place
#endif
#if QTP_X86_64
void rippleWavesAvx512(const RippleFrame &f);
#endif

#endif
