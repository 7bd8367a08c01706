// Which painter each call takes. A build with fast kernels paints square dots
// and round dots whose source and destination meet by runs, dot after dot,
// and round dots whose source and destination are apart in bands of rows or
// last to first; the plain-loops build paints every dot pixel by pixel,
// which defines the effects' results.
#include "dots.h"
#include "placement.h"

#if defined(QTP_REFERENCE_ONLY)

void paintSquareDots(const DotImage &image, int64_t stride, int32_t half) {
    placeDots(image.width, image.height, stride, [&](int32_t x, int32_t y) {
        squareDotReference(image.dst, image.width, image.height, x, y, half,
                           squareDotColour(image.src, image.width, x, y));
    });
}

RoundDotPainter paintRoundDots(const DotImage &image, int64_t stride, int32_t radius, int32_t) {
    placeDots(image.width, image.height, stride, [&](int32_t x, int32_t y) {
        roundDotReference(image.dst, image.width, image.height, x, y, radius,
                          roundDotColour(image.src, image.width, x, y));
    });
    return RoundDotPainter::Pixels;
}

#else

namespace {

// Painting the dots out of order is invisible only when no pixel a dot
// reads can have been painted by an earlier one; last to first needs a
// coverage row of the picture's width on the stack, and pays only where dots
// overlap many times. How often they overlap grows with (radius / spacing)
// squared; measured at 1920x1080, last to first draws level with the bands
// at radius 20, spacing 1, wins clearly at radius 50, spacing 1, and loses
// at radius 20, spacing 2 and below radius 20, so it takes a radius of at
// least 20 x spacing.
constexpr int32_t kLastToFirstRadiusPerSpacing = 20;

RoundDotPainter roundDotPainterFor(bool sharedMemory, int32_t width, int32_t radius, int32_t spacing) {
    if (sharedMemory) return RoundDotPainter::Runs;
    if (width > kLastToFirstMaxWidth || int64_t(radius) < int64_t(kLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::Bands;
    return RoundDotPainter::LastToFirst;
}

}  // namespace

void paintSquareDots(const DotImage &image, int64_t stride, int32_t half) {
    placeDots(image.width, image.height, stride, [&](int32_t x, int32_t y) {
        squareDotRows(image.dst, image.width, image.height, x, y, half, squareDotColour(image.src, image.width, x, y));
    });
}

RoundDotPainter paintRoundDots(const DotImage &image, int64_t stride, int32_t radius, int32_t spacing) {
    const int32_t width = image.width, height = image.height;
    const RoundDotPainter painter = roundDotPainterFor(sharesMemory(image), width, radius, spacing);
    switch (painter) {
    case RoundDotPainter::LastToFirst:
        roundDotsLastToFirst(image.src, image.dst, width, height, stride, radius);
        return RoundDotPainter::LastToFirst;
    case RoundDotPainter::Bands:
        roundDotsInBatches(image.src, image.dst, width, height, stride, radius);
        return RoundDotPainter::Bands;
    default:
        // A later dot may read a pixel an earlier one painted when
        // source and destination meet.
        placeDots(width, height, stride, [&](int32_t x, int32_t y) {
            roundDotSpans(image.dst, width, height, x, y, radius, roundDotColour(image.src, width, x, y));
        });
        return RoundDotPainter::Runs;
    }
}

#endif
