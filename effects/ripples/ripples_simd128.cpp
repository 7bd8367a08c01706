// The streaming ripple rows with WebAssembly's SIMD128, in the wasm build
// that is compiled for it: blocks of 2 cells, a double each, as with SSE2.
// Where a SIMD128 instruction answers otherwise than the one-cell rules (NaN in
// min and max) the choice of instruction below gives the SSE2 kernel's
// answer, which is the plain loops' one. The code is written for what V8
// makes of it: the conversions whole vectors, the truncation without
// range tests (the rows truncate only values inside the 32-bit range).
#include <wasm_simd128.h>
#include "ripples.h"

#include "ripples_rows.h"

namespace {

// f32x4.demote_f64x2_zero kept whole. Where only its low two lanes are
// used, LLVM rewrites it lane by lane (two extracts, two scalar demotes and
// an insert) where V8 emits one instruction; the empty asm hides the
// result's uses from LLVM.
static inline v128_t demote(v128_t v) {
    v128_t r = wasm_f32x4_demote_f64x2_zero(v);
    __asm__("" : "+r"(r));
    return r;
}

struct Simd128 {
    static constexpr int N = 2;
    static constexpr int K = 2;
    static constexpr int kSwap = 4;
    static constexpr bool kNarrowClamps = false;
    using Mask = v128_t;  // all ones or all zeros a lane
    using Doubles = v128_t;
    using Ints = v128_t;  // the low two lanes

    static Doubles load(const uint32_t *p) { return wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(p)); }
    // Lane 1 of before, then lane 0 of here; lane 1 of here, then lane 0 of
    // after.
    static Doubles alignBefore(Doubles here, Doubles before) { return wasm_i64x2_shuffle(before, here, 1, 2); }
    static Doubles alignAfter(Doubles after, Doubles here) { return wasm_i64x2_shuffle(here, after, 1, 2); }
    static Doubles single(Doubles v) { return wasm_f64x2_promote_low_f32x4(demote(v)); }
    using Floats = v128_t;  // the low two lanes
    static Floats toSingle(Doubles v) { return demote(v); }
    static Floats setSingle(float v) { return wasm_f32x4_splat(v); }
    static Floats mulSingle(Floats a, Floats b) { return wasm_f32x4_mul(a, b); }
    static void storeSingle(uint32_t *p, Floats v) { wasm_v128_store64_lane(p, v, 0); }
    static void swapWords(uint32_t *a, uint32_t *b)  // kSwap words
    {
        const v128_t x = wasm_v128_load(a);
        const v128_t y = wasm_v128_load(b);
        wasm_v128_store(a, y);
        wasm_v128_store(b, x);
    }

    static Doubles set(double v) { return wasm_f64x2_splat(v); }
    static Doubles lanes() { return wasm_f64x2_make(0, 1); }
    static Doubles add(Doubles a, Doubles b) { return wasm_f64x2_add(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return wasm_f64x2_sub(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return wasm_f64x2_mul(a, b); }
    // f64x2.max and min carry a NaN through; the pseudo-minimum and maximum
    // are comparisons: pmax(b, a) is a > b ? a : b, so b when either is NaN
    // (and for equal zeros), like the SSE2 instructions.
    static Doubles max(Doubles a, Doubles b) { return wasm_f64x2_pmax(b, a); }
    static Doubles min(Doubles a, Doubles b) { return wasm_f64x2_pmin(b, a); }
    static Mask none() { return set(0); }
    static Doubles notLess(Doubles a, Doubles b) { return wasm_v128_not(wasm_f64x2_lt(a, b)); }  // true for NaN
    static Doubles orBits(Doubles a, Doubles b) { return wasm_v128_or(a, b); }
    static Doubles abs(Doubles v) { return wasm_f64x2_abs(v); }  // clears the sign bit only
    static bool any(Doubles mask) { return wasm_v128_any_true(mask); }

    static Ints iset(int32_t v) { return wasm_i32x4_splat(v); }
    static Ints ilanes() { return wasm_i32x4_make(0, 1, 0, 0); }
    static Ints iadd(Ints a, Ints b) { return wasm_i32x4_add(a, b); }
    static Ints shiftRight6(Ints v) { return wasm_i32x4_shr(v, 6); }  // arithmetic
    static Doubles toDoubles(Ints v) { return wasm_f64x2_convert_low_i32x4(v); }  // the low two lanes
    // Exact for values in the 32-bit range, the only ones the rows truncate;
    // a NaN or a difference beyond it marks its block huge, which renders
    // its cells one by one. The whole number is added to 1.5 x 2^52, where
    // doubles are whole numbers one apart, so the sum is exact and its low
    // 32 bits are the number's two's complement; the low words of the two
    // lanes are then moved together. Three instructions under V8, where
    // i32x4.trunc_sat_f64x2_s_zero takes five (its NaN and range tests).
    static Ints truncate(Doubles v) {
        const v128_t shifted = wasm_f64x2_add(wasm_f64x2_trunc(v), wasm_f64x2_splat(6755399441055744.0));
        return wasm_i32x4_shuffle(shifted, shifted, 0, 2, 0, 2);
    }
    static Ints below(Ints t, Ints limit, Ints otherwise) {
        return wasm_v128_bitselect(t, otherwise, wasm_i32x4_lt(t, limit));
    }
    static void gather(uint32_t *out, const uint32_t *S, Ints t) {
        out[0] = S[wasm_i32x4_extract_lane(t, 0)];
        out[1] = S[wasm_i32x4_extract_lane(t, 1)];
    }
};

}  // namespace

void rippleWavesSimd128(const RippleFrame &f) { streamRippleRows<Simd128>(f); }
