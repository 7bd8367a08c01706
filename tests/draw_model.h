// What a call should have drawn from the module's random sequence, worked out
// independently of the module: the sequence itself, the dot placement's loop
// control and the ripple splash count. Hostile-argument tests and the fuzz
// target use it to prove that a failed call drew nothing and a successful one
// drew exactly its share.
#ifndef QTP_TESTS_DRAW_MODEL_H
#define QTP_TESTS_DRAW_MODEL_H

#include <cstdint>

namespace qtp::model {

// The sequence every thread starts afresh at state 1.
struct Random {
    uint32_t state = 1;
    int32_t next() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    }
};

// Dot placement that could never end is refused by the module; this is the
// condition it refuses, with the stride as a 64-bit value.
inline bool placementEndless(int32_t width, int32_t height, int64_t stride) {
    if (width < 3) return false;
    if (height < 3) return stride <= 0;
    if (stride < 0) return true;
    if (stride == 0) return width > 32768 || height > 32768;
    return width > 32768 + stride || height > 32768 + stride;
}

// Runs the placement loops, handing each dot centre to dot(x, y) in order.
// Answers the number of dots, or -1 once more than maxDots were placed (a
// placement the module ought to have refused or that never ends).
template <typename Dot>
int64_t placeDots(Random &rng, int32_t width, int32_t height, int64_t stride, Dot &&dot,
                  int64_t maxDots = 50'000'000) {
    // Fewer than three rows: the inner loop never runs, so however far the
    // outer counter steps nothing is drawn.
    if (width < 3 || height < 3) return 0;
    int64_t dots = 0;
    int64_t x = 1;
    while (x <= int64_t{width} - 2) {
        int64_t y = 1;
        while (y <= int64_t{height} - 2) {
            const int32_t cx = rng.next() % width;
            const int32_t cy = rng.next() % height;
            dot(cx, cy);
            if (++dots > maxDots) return -1;
            x = cx;
            y = int64_t{cy} + stride;
        }
        x += stride;
    }
    return dots;
}

// Splashes a ripple call makes, given the first number it drew.
inline int32_t splashCount(int32_t firstDraw, int32_t maxDrops) {
    const int32_t k = firstDraw % maxDrops - 1;
    return k >> 1 > 0 ? k >> 1 : 0;
}

}  // namespace qtp::model

#endif
