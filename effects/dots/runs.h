// A run of pixels of one colour, the unit every fast dot painter writes: a
// dot's row, or the part of it no later dot covers.
#ifndef QTP_EFFECTS_DOTS_RUNS_H
#define QTP_EFFECTS_DOTS_RUNS_H

#include <stdint.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "clip.h"

// Four pixels in one store: SSE2, SIMD128 in the wasm build that has it, or
// NEON on aarch64.
#if defined(__SSE2__)
#define QTP_FOUR_PIXEL_STORES 1
using FourPixels = __m128i;
static inline FourPixels fourPixels(uint32_t colour) { return _mm_set1_epi32(static_cast<int>(colour)); }
static inline void storeFour(uint32_t *p, FourPixels v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
#elif defined(__wasm_simd128__)
#define QTP_FOUR_PIXEL_STORES 1
using FourPixels = v128_t;
static inline FourPixels fourPixels(uint32_t colour) { return wasm_u32x4_splat(colour); }
static inline void storeFour(uint32_t *p, FourPixels v) { wasm_v128_store(p, v); }
#elif defined(__aarch64__)
#define QTP_FOUR_PIXEL_STORES 1
using FourPixels = uint32x4_t;
static inline FourPixels fourPixels(uint32_t colour) { return vdupq_n_u32(colour); }
static inline void storeFour(uint32_t *p, FourPixels v) { vst1q_u32(p, v); }
#endif

// Four pixels a store: at -O2 the compiler leaves a loop of unknown length
// scalar, and dots are mostly such runs. A run of four or more ends with a
// store that overlaps the one before it, which writes the same colour again.
static inline void fillRun(uint32_t *dst, intptr_t at, Span cols, uint32_t colour) {
    uint32_t *p = dst + at + cols.lo;
    const intptr_t n = cols.hi - cols.lo + 1;
#if defined(QTP_FOUR_PIXEL_STORES)
    if (n < 4) {
        for (intptr_t k = 0; k < n; ++k) p[k] = colour;
        return;
    }
    const FourPixels four = fourPixels(colour);
    for (intptr_t k = 0; k + 4 < n; k += 4) storeFour(p + k, four);
    storeFour(p + n - 4, four);
#else
    for (intptr_t k = 0; k < n; ++k) p[k] = colour;
#endif
}

#endif
