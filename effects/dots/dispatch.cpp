// Which painter each call takes. A build with fast kernels paints dots by
// runs, round dots dot after dot or, where source and destination are apart
// and the dots overlap many times, last to first; the plain-loops build
// paints every dot pixel by pixel, which defines the effects' results.
#include "dots.h"
#include "placement.h"

#if defined(QTP_PLAIN_ONLY)

void paintSquareDots(const DotFrame &f, int64_t stride, int32_t half) {
    placeDots(f.width, f.height, stride, [&](int32_t x, int32_t y) {
        squareDotPlain(f.dst, f.width, f.height, x, y, half, squareDotColour(f.src, f.width, x, y));
    });
}

RoundDotPainter paintRoundDots(const DotFrame &f, int64_t stride, int32_t radius, int32_t) {
    placeDots(f.width, f.height, stride, [&](int32_t x, int32_t y) {
        roundDotPlain(f.dst, f.width, f.height, x, y, radius, roundDotColour(f.src, f.width, x, y));
    });
    return RoundDotPainter::Plain;
}

#else

namespace {

// Painting the dots out of order is invisible only when no pixel a dot
// reads can have been painted by an earlier one, and last to first needs a
// band of coverage rows no narrower than the picture. It pays where dots
// overlap many times, which grows with (radius / spacing) squared, and
// where its fixed costs (every dot visited once a band, and tested against
// the coverage) are small beside the pixels dot after dot would paint.
// Measured at 1920x1080: last to first wins at radius 20, spacing 2 and at
// radius 50, spacing 1, draws level at radius 20, spacing 1 and at radius
// 40, spacing 4, and loses at radius 10, spacing 1 and at radius 14,
// spacing 2; so it takes a radius of at least 20 and 10 x spacing. Under a
// wasm engine (V8, measured at 1920x1080) it wins at radius 20, spacing 1,
// at radius 40, spacing 2 and at radius 45, spacing 3, and loses at radius
// 15, spacing 1, at radius 30, spacing 3 and at radius 80, spacing 6; so
// there it takes a radius of at least 20 and 15 x spacing.
#if defined(__wasm__)
constexpr int32_t kLastToFirstMinRadius = 20;
constexpr int32_t kLastToFirstRadiusPerSpacing = 15;
#else
constexpr int32_t kLastToFirstMinRadius = 20;
constexpr int32_t kLastToFirstRadiusPerSpacing = 10;
#endif

RoundDotPainter roundDotPainterFor(bool sharedMemory, int32_t width, int32_t radius, int32_t spacing) {
    if (sharedMemory || width > kLastToFirstMaxWidth || radius < kLastToFirstMinRadius ||
        int64_t(radius) < int64_t(kLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::InOrder;
    return RoundDotPainter::LastToFirst;
}

}  // namespace

void paintSquareDots(const DotFrame &f, int64_t stride, int32_t half) {
    placeDots(f.width, f.height, stride, [&](int32_t x, int32_t y) {
        squareDotRows(f.dst, f.width, f.height, x, y, half, squareDotColour(f.src, f.width, x, y));
    });
}

RoundDotPainter paintRoundDots(const DotFrame &f, int64_t stride, int32_t radius, int32_t spacing) {
    const RoundDotPainter painter = roundDotPainterFor(sharesMemory(f), f.width, radius, spacing);
    if (painter == RoundDotPainter::LastToFirst)
        roundDotsLastToFirst(f, stride, radius);
    else
        roundDotsInOrder(f, stride, radius);
    return painter;
}

#endif
