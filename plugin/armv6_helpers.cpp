// The run-time helpers the compiler calls on 32-bit ARM for what ARMv6 has
// no instruction for: 32- and 64-bit division, trailing zeros of a 64-bit
// word, and conversions between doubles and 64-bit integers. Debian's libgcc
// has them only as ARMv7 Thumb-2 code, which an ARMv6 Pi cannot run, so the
// Raspberry Pi library links these instead and no libgcc at all. Each uses only VFPv2 and integer instructions that
// the compiler emits inline. Compiled into the tests with QTP_HELPER_PREFIX
// set, under other names, to be compared with libgcc's.
#include <stdint.h>
#include <string.h>

#if defined(QTP_HELPER_PREFIX)
#define QTP_HELPER_NAME(name) qtp_##name
#else
#define QTP_HELPER_NAME(name) name
#endif
#define QTP_STRING2(x) #x
#define QTP_STRING(x) QTP_STRING2(x)

namespace {

struct QuotientRemainder {
    int32_t q, r;
};

// Truncating division. Dividing the two exact doubles and truncating gives
// the exact quotient: a quotient n - k/b (k >= 1) is at least 1/|b| below
// n, far more than half a unit in the last place of n <= 2^31 / |b|, so
// rounding never reaches n. The one quotient beyond 32 bits,
// INT32_MIN / -1, wraps to INT32_MIN; a divisor of 0 gives 0 and leaves the
// dividend as remainder (the module never divides by 0).
QuotientRemainder divide(int32_t a, int32_t b) {
    if (b == 0) return {0, a};
    if (b == -1) return {int32_t(0u - uint32_t(a)), 0};
    const int32_t q = int32_t(double(a) / double(b));
    return {q, int32_t(uint32_t(a) - uint32_t(q) * uint32_t(b))};
}

}  // namespace

extern "C" {

int32_t QTP_HELPER_NAME(__aeabi_idiv)(int32_t a, int32_t b) { return divide(a, b).q; }

// Quotient in r0 and remainder in r1: the two halves of a 64-bit result.
uint64_t QTP_HELPER_NAME(__aeabi_idivmod)(int32_t a, int32_t b) {
    const QuotientRemainder d = divide(a, b);
    return uint64_t(uint32_t(d.q)) | (uint64_t(uint32_t(d.r)) << 32);
}

// Unsigned 64-bit division: quotient answered, remainder stored. Operands
// that fit in 32 bits divide as doubles (exact, as above); others by binary
// long division, one quotient bit a step. A divisor of 0 gives 0 and leaves
// the dividend as remainder.
__attribute__((used, noinline)) uint64_t QTP_HELPER_NAME(qtp_uldivmod)(uint64_t n, uint64_t d, uint64_t *remainder) {
    if (d == 0) {
        *remainder = n;
        return 0;
    }
    if ((n >> 32) == 0 && (d >> 32) == 0) {
        const uint32_t q = uint32_t(double(uint32_t(n)) / double(uint32_t(d)));
        *remainder = uint32_t(n) - q * uint32_t(d);
        return q;
    }
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = r >> 63;
        r = (r << 1) | ((n >> bit) & 1);
        if (carry || r >= d) {
            r -= d;
            q |= uint64_t(1) << bit;
        }
    }
    *remainder = r;
    return q;
}

// The ABI's form: dividend in r0-r1, divisor in r2-r3, quotient back in
// r0-r1 and remainder in r2-r3, which no C function can answer; this stub
// calls the one above with a stack slot for the remainder.
__attribute__((naked)) void QTP_HELPER_NAME(__aeabi_uldivmod)() {
    asm volatile(
        "push {r11, lr}\n\t"
        "sub sp, sp, #16\n\t"
        "add r12, sp, #8\n\t"
        "str r12, [sp]\n\t"
        "bl " QTP_STRING(QTP_HELPER_NAME(qtp_uldivmod)) "\n\t"
        "ldr r2, [sp, #8]\n\t"
        "ldr r3, [sp, #12]\n\t"
        "add sp, sp, #16\n\t"
        "pop {r11, pc}\n\t");
}

// Trailing zero bits of a non-zero word (64 for 0), from the CLZ
// instruction: x & -x keeps the lowest set bit alone.
int QTP_HELPER_NAME(__ctzdi2)(uint64_t x) {
    const uint32_t low = uint32_t(x), high = uint32_t(x >> 32);
    if (low) return 31 - __builtin_clz(low & (0u - low));
    if (high) return 63 - __builtin_clz(high & (0u - high));
    return 64;
}

// The floating-point helpers take and answer doubles in core registers, as
// the ARM run-time ABI has them, whatever the calls between other functions
// use.

// Truncation toward zero; a NaN gives 0 and values beyond the range the
// nearest end of it, as libgcc's.
__attribute__((pcs("aapcs"))) int64_t QTP_HELPER_NAME(__aeabi_d2lz)(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    const bool negative = bits >> 63;
    const int exponent = int((bits >> 52) & 0x7FF);
    const uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | (uint64_t(1) << 52);
    if (exponent == 0x7FF && (bits & 0xFFFFFFFFFFFFFull)) return 0;  // NaN
    if (exponent < 1023) return 0;  // |v| < 1
    if (exponent >= 1023 + 63) return negative ? int64_t(-0x7FFFFFFFFFFFFFFFll - 1) : int64_t(0x7FFFFFFFFFFFFFFFll);
    // |v| = mantissa x 2^(exponent - 1075), below 2^63.
    const int shift = exponent - 1075;
    const uint64_t magnitude = shift >= 0 ? mantissa << shift : mantissa >> -shift;
    return negative ? int64_t(0u - magnitude) : int64_t(magnitude);
}

// Rounds to nearest, ties to even: both halves are exact as doubles, and
// 2^32 x high is too, so the one addition is the only rounding.
__attribute__((pcs("aapcs"))) double QTP_HELPER_NAME(__aeabi_l2d)(int64_t v) {
    const int32_t high = int32_t(uint32_t(uint64_t(v) >> 32));
    const uint32_t low = uint32_t(uint64_t(v));
    return double(high) * 4294967296.0 + double(low);
}

}  // extern "C"
