// The streaming ripple rows with AVX2: blocks of 4 cells, a double each.
// Only called on a CPU that has AVX2; everything defined below the pragma
// is compiled for it, everything included above it is not.
#include "ripples.h"
#if QTP_X86
#include <immintrin.h>

#include "ripples_cell.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "ripples_rows.h"

namespace {

struct Avx2 {
    static constexpr int N = 4;
    static constexpr int K = 1;
    static constexpr int kSwap = 8;
    using M = __m256d;  // all ones or all zeros a lane
    using D = __m256d;
    using I = __m128i;

    static D load(const uint32_t *p) { return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float *>(p))); }
    static D loadD(const double *p) { return _mm256_loadu_pd(p); }
    static void storeD(double *p, D v) { _mm256_storeu_pd(p, v); }
    static D single(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    using F = __m128;
    static F toSingle(D v) { return _mm256_cvtpd_ps(v); }
    static F setSingle(float v) { return _mm_set1_ps(v); }
    static F mulSingle(F a, F b) { return _mm_mul_ps(a, b); }
    static void storeSingle(uint32_t *p, F v) { _mm_storeu_ps(reinterpret_cast<float *>(p), v); }
    static void swapWords(uint32_t *a, uint32_t *b)  // kSwap words
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(a), y);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(b), x);
    }

    static D set(double v) { return _mm256_set1_pd(v); }
    static D lanes() { return _mm256_setr_pd(0, 1, 2, 3); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D max(D a, D b) { return _mm256_max_pd(a, b); }  // b when either is NaN
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    static M none() { return set(0); }
    static D ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static D le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static D notLess(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }  // true for NaN
    static D bits(D mask, D v) { return _mm256_and_pd(mask, v); }
    static D orBits(D a, D b) { return _mm256_or_pd(a, b); }
    static D abs(D v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
    static bool any(D mask) { return _mm256_movemask_pd(mask) != 0; }

    static I iset(int32_t v) { return _mm_set1_epi32(v); }
    static I ilanes() { return _mm_setr_epi32(0, 1, 2, 3); }
    static I iadd(I a, I b) { return _mm_add_epi32(a, b); }
    // Exact only for values in the 32-bit range; others give 0x80000000.
    static I truncate(D v) { return _mm256_cvttpd_epi32(v); }
    static I below(I t, I limit, I otherwise) { return _mm_blendv_epi8(otherwise, t, _mm_cmplt_epi32(t, limit)); }
    // Scalar loads: the hardware gather was slower on the machines measured.
    static void gather(uint32_t *out, const uint32_t *S, I t)
    {
        out[0] = S[_mm_cvtsi128_si32(t)];
        out[1] = S[_mm_extract_epi32(t, 1)];
        out[2] = S[_mm_extract_epi32(t, 2)];
        out[3] = S[_mm_extract_epi32(t, 3)];
    }
};

}  // namespace

void rippleWavesAvx2(const RippleFrame &f)
{
    const RippleRows<Avx2> rows{f.src, f.dst, f.previous, f.current, f.width, f.height, int64_t(f.width) * f.height};
    rows.run();
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // QTP_X86
