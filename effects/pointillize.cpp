// primitivePointillize: square dots in the colour of the source pixel under
// each dot's centre, alpha byte 0x0F.
//   receiver srcBits dstBits width dotSize -> receiver
#include "export.h"
#include "pixels.h"

QTP_EXPORT int primitivePointillize(void)
{
    const sqInt srcOop = stackValue(3);
    const sqInt dstOop = stackValue(2);
    const sqInt width = stackIntegerValue(1);
    const uint32_t *src = pixelArrayCheck(srcOop);
    uint32_t *dst = pixelArrayCheck(dstOop);
    const sqInt size = stSizeOf(srcOop);
    const sqInt dotSize = stackIntegerValue(0);
    success(stSizeOf(dstOop) == size);
    if (failed()) return 0;

    if (width == 0) {  // the height would divide by zero
        success(0);
        return 0;
    }
    const int32_t height = quotient(size, width);
    const int64_t stride = 8 * int64_t(dotSize);
    if (!dotPlacementEnds(width, height, stride)) {
        success(0);
        return 0;
    }

    const int32_t half = dotSize >> 1;
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        const uint32_t colour = (src[x + int64_t(y) * width] & 0x00FFFFFFu) | 0x0F000000u;
        const Span cols = clipSpan(x, half, width), rows = clipSpan(y, half, height);
        for (int64_t i = cols.lo; i <= cols.hi; ++i)
            for (int64_t j = rows.lo; j <= rows.hi; ++j) dst[i + j * width] = colour;
    });

    pop(4);
    return 0;
}
