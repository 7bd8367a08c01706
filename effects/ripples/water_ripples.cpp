// primitiveWaterRipples1: one frame of a water-ripple animation whose state
// is the caller's two height buffers.
//   receiver srcBits dstBits width maxDrops previousHeights currentHeights
//   -> receiver
#include "arguments.h"
#include "arithmetic.h"
#include "export.h"
#include "ripples.h"

QTP_EXPORT int primitiveWaterRipples1(void) {
    const sqInt srcOop = stackValue(5);
    const sqInt dstOop = stackValue(4);
    const int32_t width = integerArgument(3);
    const uint32_t *src = pixelArrayCheck(srcOop);
    uint32_t *dst = pixelArrayCheck(dstOop);
    const int32_t size = elementCount(srcOop);
    const int32_t maxDrops = integerArgument(2);
    const sqInt previousOop = stackValue(1);
    const sqInt currentOop = stackValue(0);
    uint32_t *previous = heightBufferCheck(previousOop);
    uint32_t *current = heightBufferCheck(currentOop);
    success(elementCount(dstOop) == size);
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
