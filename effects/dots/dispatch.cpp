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
// overlap many times and where its fixed costs (every dot visited once a
// band, and tested against the coverage) are small beside the pixels dot
// after dot would paint. How often the dots cover the picture follows from
// how many a call places, which the random sequence decides, so the call's
// dots are counted first, a pass that only draws, and their area set
// against the picture's: natively last to first takes dots that cover the
// picture at least 8 times and whose cover times radius is at least 280,
// after a radius and spacing rule that passes over the calls that cannot be
// so dense cheaply. Larger dots need fewer covers: last to first pays for
// every dot in every band until the band is full, and for each row of the
// dots it paints, where dot after dot pays for every pixel of every dot.
// Under a wasm engine it takes a
// radius of at least 20 and 15 x spacing, and no count is asked for. The
// timings behind each bound: docs/performance.md, "When round dots are
// painted last to first".
#if defined(__wasm__)
constexpr int32_t kLastToFirstMinRadius = 20;
constexpr int32_t kLastToFirstRadiusPerSpacing = 15;
constexpr double kLastToFirstMinCover = 0;
constexpr double kLastToFirstMinCoverRadius = 0;
#else
constexpr int32_t kLastToFirstMinRadius = 20;
constexpr int32_t kLastToFirstRadiusPerSpacing = 10;
constexpr double kLastToFirstMinCover = 8;
constexpr double kLastToFirstMinCoverRadius = 280;
#endif

// How many times the call's dots, at their full area, cover the picture.
double coverOfCall(const DotFrame &f, int64_t stride, int32_t radius) {
    uint32_t state = readRandomState();
    int64_t dots = 0;
    placeDotsDrawing([&] { return randomDraw(state = randomStep(state)); }, f.width, f.height, stride,
                     [&](int32_t, int32_t) { ++dots; });
    if (dots == 0) return 0;
    return double(dots) * 3.14159265358979 * double(radius) * double(radius) / (double(f.width) * double(f.height));
}

RoundDotPainter roundDotPainterFor(const DotFrame &f, int64_t stride, int32_t radius, int32_t spacing) {
    if (sharesMemory(f) || f.width > kLastToFirstMaxWidth || radius < kLastToFirstMinRadius ||
        int64_t(radius) < int64_t(kLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::InOrder;
    if (kLastToFirstMinCover > 0) {
        const double cover = coverOfCall(f, stride, radius);
        if (cover < kLastToFirstMinCover || cover * radius < kLastToFirstMinCoverRadius)
            return RoundDotPainter::InOrder;
    }
    return RoundDotPainter::LastToFirst;
}

}  // namespace

void paintSquareDots(const DotFrame &f, int64_t stride, int32_t half) {
    placeDots(f.width, f.height, stride, [&](int32_t x, int32_t y) {
        squareDotRows(f.dst, f.width, f.height, x, y, half, squareDotColour(f.src, f.width, x, y));
    });
}

RoundDotPainter paintRoundDots(const DotFrame &f, int64_t stride, int32_t radius, int32_t spacing) {
    const RoundDotPainter painter = roundDotPainterFor(f, stride, radius, spacing);
    if (painter == RoundDotPainter::LastToFirst)
        roundDotsLastToFirst(f, stride, radius);
    else
        roundDotsInOrder(f, stride, radius);
    return painter;
}

#endif
