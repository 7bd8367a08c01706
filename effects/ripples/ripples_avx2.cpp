// The streaming ripple rows with AVX2: blocks of 4 cells, a double each.
// Only called on a CPU that has AVX2 and FMA; everything defined below
// QTP_BEGIN_TARGET is compiled for it, everything included above it is not.
#include <immintrin.h>
#include "ripples.h"

#include "ripples_cell.h"

QTP_BEGIN_TARGET(QTP_TARGET_SETS(QTP_RIPPLE_KERNEL_SETS_Avx2))

#include "ripples_rows.h"

namespace {

struct Avx2 {
    static constexpr int N = 4;
    static constexpr int K = 1;
    static constexpr int kSwap = 8;
    static constexpr bool kNarrowClamps = true;
    using Mask = __m256d;  // all ones or all zeros a lane
    using Doubles = __m256d;
    using Ints = __m128i;

    static Doubles load(const uint32_t *p) { return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float *>(p))); }
    // Lane N - 1 of before, then lanes 0 to N - 2 of here; lanes 1 to N - 1
    // of here, then lane 0 of after.
    static Doubles alignBefore(Doubles here, Doubles before) {
        return _mm256_shuffle_pd(_mm256_permute2f128_pd(before, here, 0x21), here, 0x5);
    }
    static Doubles alignAfter(Doubles after, Doubles here) {
        return _mm256_shuffle_pd(here, _mm256_permute2f128_pd(here, after, 0x21), 0x5);
    }
    static Doubles single(Doubles v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    using Floats = __m128;
    static Floats toSingle(Doubles v) { return _mm256_cvtpd_ps(v); }
    static Floats setSingle(float v) { return _mm_set1_ps(v); }
    static Floats mulSingle(Floats a, Floats b) { return _mm_mul_ps(a, b); }
    static void storeSingle(uint32_t *p, Floats v) { _mm_storeu_ps(reinterpret_cast<float *>(p), v); }
    static void swapWords(uint32_t *a, uint32_t *b)  // kSwap words
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(a), y);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(b), x);
    }

    static Doubles set(double v) { return _mm256_set1_pd(v); }
    static Doubles lanes() { return _mm256_setr_pd(0, 1, 2, 3); }
    static Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    static Doubles fusedAdd(Doubles v, Doubles a, Doubles s) { return _mm256_fmadd_pd(a, s, v); }
    static Doubles fusedLess(Doubles a, Doubles s, Doubles p) { return _mm256_fmsub_pd(a, s, p); }
    static Doubles max(Doubles a, Doubles b) { return _mm256_max_pd(a, b); }  // b when either is NaN
    static Doubles min(Doubles a, Doubles b) { return _mm256_min_pd(a, b); }
    static Mask none() { return set(0); }
    static Doubles notLess(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }  // true for NaN
    static Doubles orBits(Doubles a, Doubles b) { return _mm256_or_pd(a, b); }
    static Doubles abs(Doubles v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
    static bool any(Doubles mask) { return _mm256_movemask_pd(mask) != 0; }

    static Doubles fromSingle(Floats v) { return _mm256_cvtps_pd(v); }
    static Floats clampSingle(Floats v) {  // -2 for a NaN
        return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-2)), _mm_set1_ps(2));
    }
    static Ints clampInts(Ints v) { return _mm_min_epi32(_mm_max_epi32(v, _mm_set1_epi32(-2)), _mm_set1_epi32(2)); }
    static Ints imul(Ints a, Ints b) { return _mm_mullo_epi32(a, b); }
    static Ints iset(int32_t v) { return _mm_set1_epi32(v); }
    static Ints ilanes() { return _mm_setr_epi32(0, 1, 2, 3); }
    static Ints iadd(Ints a, Ints b) { return _mm_add_epi32(a, b); }
    static Ints shiftRight6(Ints v) { return _mm_srai_epi32(v, 6); }
    static Doubles toDoubles(Ints v) { return _mm256_cvtepi32_pd(v); }
    // Exact only for values in the 32-bit range; others give 0x80000000.
    static Ints truncate(Doubles v) { return _mm256_cvttpd_epi32(v); }
    static Ints below(Ints t, Ints limit, Ints otherwise) {
        return _mm_blendv_epi8(otherwise, t, _mm_cmplt_epi32(t, limit));
    }
    // Scalar loads: the hardware gather was slower on the machines measured.
    static void gather(uint32_t *out, const uint32_t *S, Ints t) {
        out[0] = S[_mm_cvtsi128_si32(t)];
        out[1] = S[_mm_extract_epi32(t, 1)];
        out[2] = S[_mm_extract_epi32(t, 2)];
        out[3] = S[_mm_extract_epi32(t, 3)];
    }
};

}  // namespace

static_assert(RippleRows<Avx2>::kFused, "the propagation's adds of exact products fuse");

void rippleWavesAvx2(const RippleFrame &f) { streamRippleRows<Avx2>(f); }

QTP_END_TARGET()
