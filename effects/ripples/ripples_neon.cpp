// The streaming ripple rows with Advanced SIMD (NEON), which every AArch64
// CPU has, in the aarch64 build: blocks of 2 cells, a double each, as with
// SSE2. Where a NEON instruction answers otherwise than SSE2 (NaN in min and
// max) the rows use comparisons and selects that give SSE2's answer, which
// is the plain loops' one.
#include <arm_neon.h>

#include "ripples.h"

#include "ripples_rows.h"

namespace {

struct Neon {
    static constexpr int N = 2;
    static constexpr int K = 2;
    static constexpr int kSwap = 4;
    static constexpr bool kNarrowClamps = false;
    using Mask = uint64x2_t;  // all ones or all zeros a lane
    using Doubles = float64x2_t;
    using Ints = int32x2_t;

    static Doubles load(const uint32_t *p) { return vcvt_f64_f32(vreinterpret_f32_u32(vld1_u32(p))); }
    // Lane 1 of before, then lane 0 of here; lane 1 of here, then lane 0 of
    // after.
    static Doubles alignBefore(Doubles here, Doubles before) { return vextq_f64(before, here, 1); }
    static Doubles alignAfter(Doubles after, Doubles here) { return vextq_f64(here, after, 1); }
    static Doubles single(Doubles v) { return vcvt_f64_f32(vcvt_f32_f64(v)); }
    using Floats = float32x2_t;
    static Floats toSingle(Doubles v) { return vcvt_f32_f64(v); }
    static Floats setSingle(float v) { return vdup_n_f32(v); }
    static Floats mulSingle(Floats a, Floats b) { return vmul_f32(a, b); }
    static void storeSingle(uint32_t *p, Floats v) { vst1_u32(p, vreinterpret_u32_f32(v)); }
    static void swapWords(uint32_t *a, uint32_t *b)  // kSwap words
    {
        const uint32x4_t x = vld1q_u32(a);
        const uint32x4_t y = vld1q_u32(b);
        vst1q_u32(a, y);
        vst1q_u32(b, x);
    }

    static Doubles set(double v) { return vdupq_n_f64(v); }
    static Doubles lanes() { return vcombine_f64(vdup_n_f64(0), vdup_n_f64(1)); }
    static Doubles add(Doubles a, Doubles b) { return vaddq_f64(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return vsubq_f64(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return vmulq_f64(a, b); }
    static Doubles fusedAdd(Doubles v, Doubles a, Doubles s) { return vfmaq_f64(v, a, s); }
    // NEON's max and min carry a NaN through; SSE2's answer a > b ? a : b
    // (and a < b ? a : b), so b when either is NaN and for equal zeros.
    static Doubles max(Doubles a, Doubles b) { return vbslq_f64(vcgtq_f64(a, b), a, b); }
    static Doubles min(Doubles a, Doubles b) { return vbslq_f64(vcltq_f64(a, b), a, b); }
    static Mask none() { return vdupq_n_u64(0); }
    static Mask notLess(Doubles a, Doubles b) {  // true for NaN
        return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vcltq_f64(a, b))));
    }
    static Mask orBits(Mask a, Mask b) { return vorrq_u64(a, b); }
    static Doubles abs(Doubles v) {  // clears the sign bit only
        return vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(v), vdupq_n_u64(uint64_t(1) << 63)));
    }
    static bool any(Mask mask) { return vmaxvq_u32(vreinterpretq_u32_u64(mask)) != 0; }

    static Ints iset(int32_t v) { return vdup_n_s32(v); }
    static Ints ilanes() { return vcreate_s32(uint64_t(1) << 32); }  // lane 0 is 0, lane 1 is 1
    static Ints iadd(Ints a, Ints b) { return vadd_s32(a, b); }
    static Ints shiftRight6(Ints v) { return vshr_n_s32(v, 6); }  // arithmetic
    static Doubles toDoubles(Ints v) { return vcvtq_f64_s64(vmovl_s32(v)); }
    // Exact for values in the 32-bit range, the only ones the rows truncate
    // (others saturate and lose their high half, where SSE2 gives 0x80000000).
    static Ints truncate(Doubles v) { return vmovn_s64(vcvtq_s64_f64(v)); }
    static Ints below(Ints t, Ints limit, Ints otherwise) { return vbsl_s32(vclt_s32(t, limit), t, otherwise); }
    static void gather(uint32_t *out, const uint32_t *S, Ints t) {
        out[0] = S[vget_lane_s32(t, 0)];
        out[1] = S[vget_lane_s32(t, 1)];
    }
};

}  // namespace

static_assert(RippleRows<Neon>::kFused, "the propagation's adds of exact products fuse");

void rippleWavesNeon(const RippleFrame &f) { streamRippleRows<Neon>(f); }
