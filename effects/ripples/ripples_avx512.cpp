// The streaming ripple rows with AVX-512: blocks of 8 cells, a double each,
// compares into mask registers. Only called on a CPU that has the sets of
// its row of the kernel table (AVX-512 F and VL, AVX2 and FMA); everything defined below
// QTP_BEGIN_TARGET is compiled for them, everything included above it is not.
#include "ripples.h"
// GCC 12's conversions start from an "undefined" register it then warns
// about once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "ripples_cell.h"

QTP_BEGIN_TARGET(QTP_TARGET_SETS(QTP_RIPPLE_KERNEL_SETS_Avx512))

#include "ripples_rows.h"

namespace {

struct Avx512 {
    static constexpr int N = 8;
    static constexpr int K = 1;
    static constexpr int kSwap = 16;
    static constexpr bool kNarrowClamps = true;
    using Doubles = __m512d;
    using Ints = __m256i;
    using Mask = __mmask8;

    static Doubles load(const uint32_t *p) {
        return _mm512_cvtps_pd(_mm256_loadu_ps(reinterpret_cast<const float *>(p)));
    }
    // Lane N - 1 of before, then lanes 0 to N - 2 of here; lanes 1 to N - 1
    // of here, then lane 0 of after.
    static Doubles alignBefore(Doubles here, Doubles before) {
        return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(here), _mm512_castpd_si512(before), 7));
    }
    static Doubles alignAfter(Doubles after, Doubles here) {
        return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(after), _mm512_castpd_si512(here), 1));
    }
    static Doubles single(Doubles v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
    using Floats = __m256;
    static Floats toSingle(Doubles v) { return _mm512_cvtpd_ps(v); }
    static Floats setSingle(float v) { return _mm256_set1_ps(v); }
    static Floats mulSingle(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
    static void storeSingle(uint32_t *p, Floats v) { _mm256_storeu_ps(reinterpret_cast<float *>(p), v); }
    static void swapWords(uint32_t *a, uint32_t *b)  // kSwap words
    {
        const __m512i x = _mm512_loadu_si512(a);
        const __m512i y = _mm512_loadu_si512(b);
        _mm512_storeu_si512(a, y);
        _mm512_storeu_si512(b, x);
    }

    static Doubles set(double v) { return _mm512_set1_pd(v); }
    static Doubles lanes() { return _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7); }
    static Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    static Doubles fusedAdd(Doubles v, Doubles a, Doubles s) { return _mm512_fmadd_pd(a, s, v); }
    static Doubles fusedLess(Doubles a, Doubles s, Doubles p) { return _mm512_fmsub_pd(a, s, p); }
    static Doubles max(Doubles a, Doubles b) { return _mm512_max_pd(a, b); }  // b when either is NaN
    static Doubles min(Doubles a, Doubles b) { return _mm512_min_pd(a, b); }
    static Mask none() { return 0; }
    static Mask notLess(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ); }  // true for NaN
    static Mask orBits(Mask a, Mask b) { return Mask(a | b); }
    static Doubles abs(Doubles v) {
        return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll)));
    }
    static bool any(Mask mask) { return mask != 0; }

    static Doubles fromSingle(Floats v) { return _mm512_cvtps_pd(v); }
    static Floats clampSingle(Floats v) {  // -2 for a NaN
        return _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-2)), _mm256_set1_ps(2));
    }
    static Ints clampInts(Ints v) {
        return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-2)), _mm256_set1_epi32(2));
    }
    static Ints imul(Ints a, Ints b) { return _mm256_mullo_epi32(a, b); }
    static Ints iset(int32_t v) { return _mm256_set1_epi32(v); }
    static Ints ilanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static Ints iadd(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
    static Ints shiftRight6(Ints v) { return _mm256_srai_epi32(v, 6); }
    static Doubles toDoubles(Ints v) { return _mm512_cvtepi32_pd(v); }
    // Exact only for values in the 32-bit range; others give 0x80000000.
    static Ints truncate(Doubles v) { return _mm512_cvttpd_epi32(v); }
    static Ints below(Ints t, Ints limit, Ints otherwise) {
        return _mm256_blendv_epi8(otherwise, t, _mm256_cmpgt_epi32(limit, t));
    }
    // Scalar loads from indices spilled to memory: the hardware gather was
    // slower on the machines measured.
    static void gather(uint32_t *out, const uint32_t *S, Ints t) {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(at), t);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) out[k] = S[at[k]];
    }
};

}  // namespace

static_assert(RippleRows<Avx512>::kFused, "the propagation's adds of exact products fuse");

void rippleWavesAvx512(const RippleFrame &f) { streamRippleRows<Avx512>(f); }

QTP_END_TARGET()
