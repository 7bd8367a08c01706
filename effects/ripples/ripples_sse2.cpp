// The streaming ripple rows with SSE2, which every x86-64 CPU and every
// target of the Windows build has: blocks of 2 cells, a double each.
#include <emmintrin.h>
#include "ripples.h"

#include "ripples_rows.h"

namespace {

struct Sse2 {
    static constexpr int N = 2;
    static constexpr int K = 2;
    static constexpr int kSwap = 4;
    static constexpr bool kNarrowClamps = false;
    using Mask = __m128d;  // all ones or all zeros a lane
    using Doubles = __m128d;
    using Ints = __m128i;  // the low two lanes

    static Doubles load(const uint32_t *p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
    }
    // Lane 1 of before, then lane 0 of here; lane 1 of here, then lane 0 of
    // after.
    static Doubles alignBefore(Doubles here, Doubles before) { return _mm_shuffle_pd(before, here, 1); }
    static Doubles alignAfter(Doubles after, Doubles here) { return _mm_shuffle_pd(here, after, 1); }
    static Doubles single(Doubles v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    using Floats = __m128;  // the low two lanes
    static Floats toSingle(Doubles v) { return _mm_cvtpd_ps(v); }
    static Floats setSingle(float v) { return _mm_set1_ps(v); }
    static Floats mulSingle(Floats a, Floats b) { return _mm_mul_ps(a, b); }
    static void storeSingle(uint32_t *p, Floats v) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_castps_si128(v));
    }
    static void swapWords(uint32_t *a, uint32_t *b)  // kSwap words
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(a), y);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b), x);
    }

    static Doubles set(double v) { return _mm_set1_pd(v); }
    static Doubles lanes() { return _mm_setr_pd(0, 1); }
    static Doubles add(Doubles a, Doubles b) { return _mm_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm_mul_pd(a, b); }
    static Doubles max(Doubles a, Doubles b) { return _mm_max_pd(a, b); }  // b when either is NaN
    static Doubles min(Doubles a, Doubles b) { return _mm_min_pd(a, b); }
    static Mask none() { return set(0); }
    static Doubles notLess(Doubles a, Doubles b) { return _mm_cmpnlt_pd(a, b); }  // true for NaN
    static Doubles orBits(Doubles a, Doubles b) { return _mm_or_pd(a, b); }
    static Doubles abs(Doubles v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
    static bool any(Doubles mask) { return _mm_movemask_pd(mask) != 0; }

    static Ints iset(int32_t v) { return _mm_set1_epi32(v); }
    static Ints ilanes() { return _mm_setr_epi32(0, 1, 0, 0); }
    static Ints iadd(Ints a, Ints b) { return _mm_add_epi32(a, b); }
    static Ints shiftRight6(Ints v) { return _mm_srai_epi32(v, 6); }
    static Doubles toDoubles(Ints v) { return _mm_cvtepi32_pd(v); }  // the low two lanes
    // Exact only for values in the 32-bit range; others give 0x80000000.
    static Ints truncate(Doubles v) { return _mm_cvttpd_epi32(v); }
    static Ints below(Ints t, Ints limit, Ints otherwise) {
        const Ints in = _mm_cmplt_epi32(t, limit);
        return _mm_or_si128(_mm_and_si128(in, t), _mm_andnot_si128(in, otherwise));
    }
    static void gather(uint32_t *out, const uint32_t *S, Ints t) {
        out[0] = S[_mm_cvtsi128_si32(t)];
        out[1] = S[_mm_cvtsi128_si32(_mm_shuffle_epi32(t, 1))];
    }
};

}  // namespace

void rippleWavesSse2(const RippleFrame &f) { streamRippleRows<Sse2>(f); }
