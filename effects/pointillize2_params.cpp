// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the source pixel under each dot's
// centre with alpha bits 24-30 set.
//   receiver srcBits dstBits width radius spacing -> receiver
#include "export.h"
#include "pixels.h"

QTP_EXPORT int primitivePointillize2Params(void)
{
    const sqInt srcOop = stackValue(4);
    const sqInt dstOop = stackValue(3);
    const sqInt width = stackIntegerValue(2);
    const uint32_t *src = pixelArrayCheck(srcOop);
    uint32_t *dst = pixelArrayCheck(dstOop);
    const sqInt size = stSizeOf(srcOop);
    const sqInt radius = stackIntegerValue(1);
    const sqInt spacing = stackIntegerValue(0);
    success(stSizeOf(dstOop) == size);
    if (failed()) return 0;

    if (width == 0) {  // the height would divide by zero
        success(0);
        return 0;
    }
    const int32_t height = quotient(size, width);
    const int64_t stride = 8 * int64_t(spacing);
    if (!dotPlacementEnds(width, height, stride)) {
        success(0);
        return 0;
    }

    // A pixel is inside a dot when its squared offset from the centre is
    // below radius squared, both exact in 64 bits for every radius.
    const int64_t reach = radius > 0 ? radius : -1;
    const int64_t limit = int64_t(radius) * radius;
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        const uint32_t colour = src[x + int64_t(y) * width] | 0x7F000000u;
        const Span cols = clipSpan(x, reach, width), rows = clipSpan(y, reach, height);
        for (int64_t i = cols.lo; i <= cols.hi; ++i)
            for (int64_t j = rows.lo; j <= rows.hi; ++j)
                if ((i - x) * (i - x) + (j - y) * (j - y) < limit) dst[i + j * width] = colour;
    });

    pop(5);
    return 0;
}
