// The Raspberry Pi library's own ARMv6 run-time helpers (compiled in here
// under qtp_-prefixed names) against libgcc's, which this test program's
// own divisions and conversions call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

extern "C" {
int32_t qtp___aeabi_idiv(int32_t a, int32_t b);
// Both results come packed in one value: the quotient in the low 32 bits, the remainder in the
// high 32.
uint64_t qtp___aeabi_idivmod(int32_t a, int32_t b);
// The attribute fixes the base calling convention, which passes doubles in core registers. Without
// it, a hard-float build of this test would use VFP registers and the two sides would disagree
// about where the value is.
__attribute__((pcs("aapcs"))) int64_t qtp___aeabi_d2lz(double v);
__attribute__((pcs("aapcs"))) double qtp___aeabi_l2d(int64_t v);
int qtp___ctzdi2(uint64_t x);
}

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();

// Comparing bits rather than values tells -0.0 from 0.0, which == treats as equal.
uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

// Checks both division helpers on one pair. The divisor must not be 0, since the reference
// division here would be undefined.
void expectDivision(int32_t a, int32_t b) {
    // The quotient and remainder in 64 bits, where neither can overflow.
    const int64_t q = int64_t(a) / b, r = int64_t(a) % b;
    EXPECT_EQ(int32_t(q), qtp___aeabi_idiv(a, b)) << a << " / " << b;
    const uint64_t qr = qtp___aeabi_idivmod(a, b);
    EXPECT_EQ(int32_t(q), int32_t(uint32_t(qr))) << a << " / " << b;
    EXPECT_EQ(int32_t(r), int32_t(uint32_t(qr >> 32))) << a << " % " << b;
}

TEST(Armv6Helpers, DivisionMatchesExactArithmetic) {
    // Besides the ends of the range, these surround powers of two and the square root of 2^31:
    // 46340 squared still fits in 32 signed bits, 46341 squared does not.
    const std::vector<int32_t> edges = {0,          1,       -1,    2,        -2,         3,          -3,
                                        7,          -7,      10,    46340,    46341,      -46341,     65535,
                                        65536,      -65536,  kMax,  kMax - 1, kMin,       kMin + 1,   1 << 30,
                                        -(1 << 30), 2147483, 32767, 32768,    1073741823, -1073741824};
    for (int32_t a : edges)
        for (int32_t b : edges)
            if (b != 0 && !(a == kMin && b == -1)) expectDivision(a, b);
    std::mt19937 rng(9);
    for (int i = 0; i < 200000; ++i) {
        // Shifting the divisor by 0 to 31 bits varies its length; at full length nearly all
        // quotients would be tiny. Only a shift of 0 can leave it negative.
        const int32_t a = int32_t(rng()), b = int32_t(rng() >> (rng() % 32));
        if (b != 0 && !(a == kMin && b == -1)) expectDivision(a, b);
    }
    // The one overflowing quotient wraps, and a 0 divisor answers 0.
    EXPECT_EQ(kMin, qtp___aeabi_idiv(kMin, -1));
    EXPECT_EQ(0, qtp___aeabi_idiv(5, 0));
}

// Calls the stub the way compiled code does: operands in r0-r3, quotient
// and remainder back in them; everything a call may change is clobbered.
void uldivmod(uint64_t n, uint64_t d, uint64_t &q, uint64_t &r) {
    // The variables are tied to their registers because the assembler text names none of them. The
    // low word goes in the lower register: 0x100000002 puts 2 in r0 and 1 in r1.
    register uint32_t r0 asm("r0") = uint32_t(n), r1 asm("r1") = uint32_t(n >> 32);
    register uint32_t r2 asm("r2") = uint32_t(d), r3 asm("r3") = uint32_t(d >> 32);
    // The bl overwrites lr with its return address, so lr must be among the clobbers or the
    // compiler might keep a live value there.
    asm volatile("bl qtp___aeabi_uldivmod"
                 : "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3)
                 :
                 : "r12", "lr", "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7");
    q = uint64_t(r0) | (uint64_t(r1) << 32);
    r = uint64_t(r2) | (uint64_t(r3) << 32);
}

TEST(Armv6Helpers, UnsignedDivision64MatchesLibgcc) {
    std::vector<uint64_t> edges = {0,
                                   1,
                                   2,
                                   3,
                                   7,
                                   10,
                                   0xFFFFFFFFull,
                                   0x100000000ull,
                                   0x100000001ull,
                                   0xFFFFFFFFFFFFFFFFull,
                                   0x8000000000000000ull,
                                   0x7FFFFFFFFFFFFFFFull,
                                   1000000007ull,
                                   0xDEADBEEFCAFEull};
    std::mt19937_64 rng(10);
    // Shifts of 0 to 63 give dividends of every magnitude, so that both one-word and two-word
    // values occur.
    for (int i = 0; i < 3000; ++i) edges.push_back(rng() >> (rng() % 64));
    for (uint64_t n : edges)
        for (uint64_t d : {uint64_t(1), uint64_t(3), uint64_t(65536), uint64_t(0xFFFFFFFFull), uint64_t(0x100000000ull),
                           uint64_t(0x123456789ull), rng() >> (rng() % 64)}) {
            if (d == 0) continue;
            uint64_t q, r;
            uldivmod(n, d, q, r);
            EXPECT_EQ(n / d, q) << n << " / " << d;
            EXPECT_EQ(n % d, r) << n << " % " << d;
        }
}

TEST(Armv6Helpers, TrailingZerosOfEveryBit) {
    for (int bit = 0; bit < 64; ++bit) {
        const uint64_t one = uint64_t(1) << bit;
        EXPECT_EQ(bit, qtp___ctzdi2(one));
        // The higher bits must not change the answer. From bit 32 on, the low word is 0 and the
        // count has to come from the high word: bit 40 is 32 plus 8.
        EXPECT_EQ(bit, qtp___ctzdi2(~uint64_t(0) << bit)) << "every bit from " << bit << " up";
    }
}

TEST(Armv6Helpers, DoubleToInt64TruncatesLikeLibgcc) {
    // Fractions must be cut toward zero, so -2.5 gives -2. The large values include 2^63 - 1024,
    // the greatest double below 2^63, and -2^63, the least value an int64_t holds.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  0.9999999999999999,
                                  -1.0,
                                  1.5,
                                  -2.5,
                                  4.9e-324,
                                  -4.9e-324,
                                  2147483647.5,
                                  2147483648.0,
                                  -2147483648.5,
                                  4294967295.9,
                                  4294967296.0,
                                  4503599627370497.0,
                                  9007199254740993.0,
                                  -9007199254740992.0,
                                  4.611686018427388e18,
                                  9223372036854774784.0,
                                  -9223372036854775808.0,
                                  -9223372036854774784.0};
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        // Every exponent up to 2^62, both signs, random mantissas.
        const double m = std::ldexp(double(rng() >> 11), -53);
        // The exponent runs from -1 to 62; at -1 the value is normally below 1 and must truncate
        // to 0.
        values.push_back((rng() & 1 ? -1 : 1) * std::ldexp(1.0 + m, int(rng() % 64) - 1));
    }
    for (double v : values) EXPECT_EQ(static_cast<int64_t>(v), qtp___aeabi_d2lz(v)) << v;
    // The expected 0 is written out because converting a NaN with a cast is undefined in C++,
    // leaving nothing to compare with.
    EXPECT_EQ(0, qtp___aeabi_d2lz(std::numeric_limits<double>::quiet_NaN()));
}

TEST(Armv6Helpers, Int64ToDoubleRoundsLikeLibgcc) {
    // Above 2^53 not every integer has a double, and ties go to the even neighbour: 2^53 + 1
    // becomes 2^53, while 2^53 + 3 becomes 2^53 + 4. Near 2^62 doubles are 1024 apart, so 2^62 +
    // 1023 rounds up to 2^62 + 1024.
    std::vector<int64_t> values = {0,
                                   1,
                                   -1,
                                   (int64_t(1) << 53) + 1,
                                   (int64_t(1) << 53) + 3,
                                   -((int64_t(1) << 53) + 1),
                                   std::numeric_limits<int64_t>::max(),
                                   std::numeric_limits<int64_t>::min(),
                                   (int64_t(1) << 62) + 1023,
                                   (int64_t(1) << 62) + 1024,
                                   (int64_t(1) << 62) + 3072,
                                   4294967295,
                                   -4294967296};
    std::mt19937_64 rng(4);
    // The shift varies the length: values of up to 53 bits convert exactly, while longer ones can
    // need rounding.
    for (int i = 0; i < 100000; ++i) values.push_back(int64_t(rng() >> (rng() % 64)) * (rng() & 1 ? -1 : 1));
    for (int64_t v : values) EXPECT_EQ(bitsOf(static_cast<double>(v)), bitsOf(qtp___aeabi_l2d(v))) << v;
}

}  // namespace
