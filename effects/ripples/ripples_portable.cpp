// The portable streaming ripple rows, one cell at a time, in plain C++: the row order
// and the once-per-row conversion of ripples_rows.h without any vector
// instruction, for CPUs the module has no vector kernel for (a VFP-only ARM
// among them). A "vector" here is one double.
#include <math.h>

#include "ripples_rows.h"

namespace {

struct Portable {
    static constexpr int N = 1;
    static constexpr int K = 1;
    static constexpr int kSwap = 1;
    static constexpr bool kNarrowClamps = false;
    using Doubles = double;
    using Mask = double;  // 1 or 0
    using Ints = int32_t;

    static Doubles load(const uint32_t *p) { return floatFromBits(*p); }
    // With one lane, the cell before is before itself and the cell after is after.
    static Doubles alignBefore(Doubles, Doubles before) { return before; }
    static Doubles alignAfter(Doubles after, Doubles) { return after; }
    static Doubles single(Doubles v) { return static_cast<float>(v); }
    using Floats = float;
    static Floats toSingle(Doubles v) { return static_cast<float>(v); }
    static Floats setSingle(float v) { return v; }
    static Floats mulSingle(Floats a, Floats b) { return a * b; }
    static void storeSingle(uint32_t *p, Floats v) { *p = bitsFromFloat(v); }
    static void swapWords(uint32_t *a, uint32_t *b) {
        const uint32_t x = *a;
        *a = *b;
        *b = x;
    }

    static Doubles set(double v) { return v; }
    static Doubles lanes() { return 0; }
    static Doubles add(Doubles a, Doubles b) { return a + b; }
    static Doubles sub(Doubles a, Doubles b) { return a - b; }
    static Doubles mul(Doubles a, Doubles b) { return a * b; }
    // The vector min and max: b when either is NaN (and for equal zeros).
    static Doubles max(Doubles a, Doubles b) { return a > b ? a : b; }
    static Doubles min(Doubles a, Doubles b) { return a < b ? a : b; }
    static Mask none() { return 0; }
    static Doubles notLess(Doubles a, Doubles b) { return a < b ? 0 : 1; }  // true for NaN
    static Doubles orBits(Doubles a, Doubles b) { return a != 0 || b != 0 ? 1 : 0; }
    static Doubles abs(Doubles v) { return fabs(v); }
    static bool any(Doubles mask) { return mask != 0; }

    static Ints iset(int32_t v) { return v; }
    static Ints ilanes() { return 0; }
    static Ints iadd(Ints a, Ints b) { return a + b; }
    static Ints shiftRight6(Ints v) { return v >> 6; }  // arithmetic, as the plain loops' shift
    static Doubles toDoubles(Ints v) { return v; }
    // The rows call this only for targets in the 32-bit range; anything else
    // gives what the vector truncation gives, without a C++ conversion that
    // would be undefined.
    static Ints truncate(Doubles v) {
        return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN;
    }
    static Ints below(Ints t, Ints limit, Ints otherwise) { return t < limit ? t : otherwise; }
    static void gather(uint32_t *out, const uint32_t *S, Ints t) { *out = S[t]; }
};

}  // namespace

void rippleWavesPortable(const RippleFrame &f) { streamRippleRows<Portable>(f); }
