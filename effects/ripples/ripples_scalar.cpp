// The streaming ripple rows one cell at a time, in plain C++: the row order
// and the once-per-row conversion of ripples_rows.h without any vector
// instruction, for CPUs the module has no vector kernel for (a VFP-only ARM
// among them). A "vector" here is one double.
#include <math.h>

#include "ripples_rows.h"

namespace {

struct Scalar {
    static constexpr int N = 1;
    static constexpr int K = 1;
    static constexpr int kSwap = 1;
    using D = double;
    using M = double;  // 1 or 0
    using I = int32_t;

    static D load(const uint32_t *p) { return floatFromBits(*p); }
    static D loadD(const double *p) { return *p; }
    static void storeD(double *p, D v) { *p = v; }
    static D single(D v) { return static_cast<float>(v); }
    using F = float;
    static F toSingle(D v) { return static_cast<float>(v); }
    static F setSingle(float v) { return v; }
    static F mulSingle(F a, F b) { return a * b; }
    static void storeSingle(uint32_t *p, F v) { *p = bitsFromFloat(v); }
    static void swapWords(uint32_t *a, uint32_t *b)
    {
        const uint32_t x = *a;
        *a = *b;
        *b = x;
    }

    static D set(double v) { return v; }
    static D lanes() { return 0; }
    static D add(D a, D b) { return a + b; }
    static D sub(D a, D b) { return a - b; }
    static D mul(D a, D b) { return a * b; }
    // The vector min and max: b when either is NaN (and for equal zeros).
    static D max(D a, D b) { return a > b ? a : b; }
    static D min(D a, D b) { return a < b ? a : b; }
    static M none() { return 0; }
    static D ge(D a, D b) { return a >= b ? 1 : 0; }
    static D le(D a, D b) { return a <= b ? 1 : 0; }
    static D notLess(D a, D b) { return a < b ? 0 : 1; }  // true for NaN
    static D bits(D mask, D v) { return mask != 0 ? v : 0; }
    static D orBits(D a, D b) { return a != 0 || b != 0 ? 1 : 0; }
    static D abs(D v) { return fabs(v); }
    static bool any(D mask) { return mask != 0; }

    static I iset(int32_t v) { return v; }
    static I ilanes() { return 0; }
    static I iadd(I a, I b) { return a + b; }
    // The rows call this only for targets in the 32-bit range; anything else
    // gives what the vector truncation gives, without a C++ conversion that
    // would be undefined.
    static I truncate(D v)
    {
        return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN;
    }
    static I below(I t, I limit, I otherwise) { return t < limit ? t : otherwise; }
    static void gather(uint32_t *out, const uint32_t *S, I t) { *out = S[t]; }
};

}  // namespace

void rippleWavesScalar(const RippleFrame &f)
{
    const RippleRows<Scalar> rows{f.src, f.dst, f.previous, f.current, f.width, f.height,
                                  int64_t(f.width) * f.height};
    rows.run();
}
