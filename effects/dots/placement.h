// Where the dot effects' dots go: random centres stepped through the picture.
#ifndef QTP_EFFECTS_DOTS_PLACEMENT_H
#define QTP_EFFECTS_DOTS_PLACEMENT_H

#include <stdint.h>

#include "random/random.h"

// Random dot centres, stepping the placement counters by `stride`: every dot
// is a fresh random point (x drawn first) written into the counters, and the
// stride is then added to the drawn values. Counters are 64-bit so that a
// large stride cannot wrap them. Calls paint(x, y) for each dot in turn,
// drawing each number by draw().
template <typename Draw, typename Paint>
static inline void placeDotsDrawing(Draw draw, int32_t width, int32_t height, int64_t stride, Paint paint) {
    if (width < 3 || height < 3) return;  // no draw can happen
    for (int64_t x = 1; x <= int64_t(width) - 2; x += stride) {
        for (int64_t y = 1; y <= int64_t(height) - 2; y += stride) {
            const int32_t cx = draw() % width;
            const int32_t cy = draw() % height;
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
