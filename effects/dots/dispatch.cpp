// How each build paints the dots. A build with fast kernels paints square
// and round dots by runs, and round dots whose source and destination are
// apart in bands of rows or last to first; the plain-loops build paints every
// dot pixel by pixel, which defines the effects' results.
#include "dots.h"
#include "placement.h"

#if defined(QTP_REFERENCE_ONLY)

namespace {
constexpr auto squareDot = squareDotReference;
constexpr auto roundDot = roundDotReference;
}  // namespace

RoundDotPainter roundDotPainterFor(bool, int32_t, int32_t, int32_t) { return RoundDotPainter::Pixels; }

// Never asked for here (the painter is always the pixel loops); the same
// pixels, dot after dot.
void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots, int count) {
    for (int k = 0; k < count; ++k) roundDotReference(dst, width, height, dots[k].x, dots[k].y, radius, dots[k].colour);
}

void roundDotsLastToFirst(const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, int64_t stride,
                          int32_t radius) {
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        roundDotReference(dst, width, height, x, y, radius, roundDotColour(src, width, x, y));
    });
}

#else

namespace {
constexpr auto squareDot = squareDotRows;
constexpr auto roundDot = roundDotSpans;
}  // namespace

RoundDotPainter roundDotPainterFor(bool sharedMemory, int32_t width, int32_t radius, int32_t spacing) {
    if (sharedMemory) return RoundDotPainter::Runs;
    if (width > kLastToFirstMaxWidth || int64_t(radius) < int64_t(kLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::Bands;
    return RoundDotPainter::LastToFirst;
}

#endif

void paintSquareDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour) {
    squareDot(dst, width, height, x, y, half, colour);
}

void paintRoundDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour) {
    roundDot(dst, width, height, x, y, radius, colour);
}
