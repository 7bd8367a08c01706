// The random splashes that start a water-ripple frame: each drops a disc of
// heights, strongest at its centre, into previousHeights.
#include "arithmetic.h"
#include "random/random.h"
#include "ripples.h"

namespace {

// A splash's footprint value s x (1 - q/25) for strength s and squared
// offset q, computed in double and stored in single precision.
inline uint32_t splashValue(int32_t strength, int32_t q) {
    const double factor = 1.0 - double(static_cast<float>(q)) / 25.0;
    return bitsFromFloat(static_cast<float>(factor * strength));
}

}  // namespace

void rippleSplashes(const RippleFrame &f, int32_t maxDrops) {
    const int32_t w = f.width, h = f.height;
    const int32_t k = nextRandom() % maxDrops - 1;
    for (int32_t n = 0; n <= (k >> 1) - 1; ++n) {
        const int32_t cx = nextRandom() % w;
        const int32_t rowDraw = nextRandom();
        const int32_t strength = nextRandom() % 8;
        if (h == 0) continue;  // no row to land in; the draws are made all the same
        const int32_t cy = rowDraw % h;
        for (int32_t ox = -4; ox <= 4; ++ox) {
            for (int32_t oy = -4; oy <= 4; ++oy) {
                const int32_t q = ox * ox + oy * oy;
                if (!(q < 25 && q > 0)) continue;
                const int64_t px = int64_t(cx) + ox, py = int64_t(cy) + oy;
                if (px > 0 && py > 0 && py < h && px < w) f.previous[px + py * w] = splashValue(strength, q);
            }
        }
    }
}
