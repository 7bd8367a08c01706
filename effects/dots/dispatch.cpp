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
#if defined(__wasm__)
    // Under a wasm engine (V8, measured) a band's pass over the batch costs
    // more than the cache it saves, so dots are painted one after another,
    // and last to first only from a radius of 25 x spacing.
    constexpr int32_t kWasmLastToFirstRadiusPerSpacing = 25;
    if (width > kLastToFirstMaxWidth || int64_t(radius) < int64_t(kWasmLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::Runs;
#else
    if (width > kLastToFirstMaxWidth || int64_t(radius) < int64_t(kLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::Bands;
#endif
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
