// Where the dot effects' dots go: random centres stepped through the picture.
#ifndef QTP_EFFECTS_DOTS_PLACEMENT_H
#define QTP_EFFECTS_DOTS_PLACEMENT_H

#include <stdint.h>

#include "random/random.h"

// n % d for a random draw n (below 2^15) and a divisor d of at least 2, by
// a 32 x 32-bit multiplication instead of a division: m = floor(2^32 / d) +
// 1 exceeds 2^32 / d by at most 1, so n x m / 2^32 exceeds n / d by at most
// 2^-17, less than the 1 / d between n / d and the next whole number while
// d is below 2^17. A divisor above 32767 exceeds every draw, which is its
// own remainder: m = 0.
struct DrawDivisor {
    uint32_t m;
    int32_t d;
    explicit DrawDivisor(int32_t divisor)
        : m(divisor > 32767 ? 0 : uint32_t((uint64_t(1) << 32) / uint32_t(divisor) + 1)), d(divisor) {}
    int32_t remainder(int32_t n) const { return n - int32_t((uint64_t(uint32_t(n)) * m) >> 32) * d; }
};

// Random dot centres, stepping the placement counters by `stride`: every dot
// is a fresh random point (x drawn first) written into the counters, and the
// stride is then added to the drawn values. Counters are 64-bit so that a
// large stride cannot wrap them. Calls paint(x, y) for each dot in turn,
// drawing each number by draw().
template <typename Draw, typename Paint>
static inline void placeDotsDrawing(Draw draw, int32_t width, int32_t height, int64_t stride, Paint paint) {
    if (width < 3 || height < 3) return;  // no draw can happen
    const DrawDivisor byWidth(width), byHeight(height);
    for (int64_t x = 1; x <= int64_t(width) - 2; x += stride) {
        for (int64_t y = 1; y <= int64_t(height) - 2; y += stride) {
            const int32_t cx = byWidth.remainder(draw());
            const int32_t cy = byHeight.remainder(draw());
            paint(cx, cy);
            x = cx;
            y = cy;
        }
    }
}

// The same from the calling thread's random sequence.
template <typename Paint>
static inline void placeDots(int32_t width, int32_t height, int64_t stride, Paint paint) {
    placeDotsDrawing(nextRandom, width, height, stride, paint);
}

#endif
