// primitiveWaterRipples1: one frame of a water-ripple animation whose state
// is the caller's two height buffers.
//   receiver srcBits dstBits width maxDrops previousHeights currentHeights
//   -> receiver
#include "arguments.h"
#include "arithmetic.h"
#include "export.h"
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

QTP_EXPORT int primitiveWaterRipples1(void) {
    const sqInt srcOop = stackValue(5);
    const sqInt dstOop = stackValue(4);
    const sqInt width = stackIntegerValue(3);
    const uint32_t *src = pixelArrayCheck(srcOop);
    uint32_t *dst = pixelArrayCheck(dstOop);
    const sqInt size = stSizeOf(srcOop);
    const sqInt maxDrops = stackIntegerValue(2);
    const sqInt previousOop = stackValue(1);
    const sqInt currentOop = stackValue(0);
    uint32_t *previous = heightBufferCheck(previousOop);
    uint32_t *current = heightBufferCheck(currentOop);
    success(stSizeOf(dstOop) == size);
    if (failed()) return 0;

    // A zero width or maxDrops would divide by zero, and a height buffer
    // shorter than the image would be written past its end.
    if (width == 0 || maxDrops == 0) {
        success(0);
        return 0;
    }
    const int32_t height = quotient(size, width);
    const int64_t product = int64_t(width) * height;
    const int64_t cells = product > 0 ? product : 0;
    success(heightBufferHolds(previousOop, cells));
    success(heightBufferHolds(currentOop, cells));
    if (failed()) return 0;

    const RippleFrame frame{src, dst, previous, current, width, height};
    rippleSplashes(frame, maxDrops);
    rippleWaves(frame);

    pop(6);
    return 0;
}
