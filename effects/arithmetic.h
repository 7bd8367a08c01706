// The integer and float rules the effects compute by: the module's integer
// arguments and intermediate values are 32-bit integers whose division and
// float conversion are defined for every input, and heights are 32-bit float
// words moved as their bits.
#ifndef QTP_EFFECTS_ARITHMETIC_H
#define QTP_EFFECTS_ARITHMETIC_H

#include <stdint.h>
#include <string.h>

// Truncating division, defined for every divisor but 0: the one overflowing
// case, INT32_MIN / -1, wraps to INT32_MIN.
static inline int32_t quotient(int32_t a, int32_t b) {
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

// Truncation toward zero to 64 bits, keeping the low 32; a NaN, or a value
// whose integer part does not fit in 64 bits, gives 0.
static inline int32_t truncateToInt32(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

// A height word's float and back, bit for bit.
static inline float floatFromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static inline uint32_t bitsFromFloat(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

#endif
