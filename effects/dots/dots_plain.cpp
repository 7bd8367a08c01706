// Dots painted pixel by pixel, column by column, as the effects define them.
#include "clip.h"
#include "dots.h"

void squareDotPlain(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour) {
    if (half < 0) return;  // an empty square
    const Span cols = clipSpan(x, half, width), rows = clipSpan(y, half, height);
    for (int64_t i = cols.lo; i <= cols.hi; ++i)
        for (int64_t j = rows.lo; j <= rows.hi; ++j) dst[i + j * width] = colour;
}

void roundDotPlain(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour) {
    // A pixel is inside a dot when its squared offset from the centre is
    // below radius squared, both exact in 64 bits for every radius.
    const int32_t reach = radius > 0 ? radius : -1;
    const int64_t limit = int64_t(radius) * radius;
    const Span cols = clipSpan(x, reach, width), rows = clipSpan(y, reach, height);
    for (int64_t i = cols.lo; i <= cols.hi; ++i)
        for (int64_t j = rows.lo; j <= rows.hi; ++j)
            if ((i - x) * (i - x) + (j - y) * (j - y) < limit) dst[i + j * width] = colour;
}
