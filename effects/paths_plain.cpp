// The paths of the reference-only build: every frame and every dot by the
// plain loops, which define the effects' results.
#include "dots.h"
#include "pixels.h"
#include "ripples.h"

RippleKernel rippleKernelFor(const RippleFrame &)
{
    return RippleKernel::Plain;
}

RippleKernelEntry rippleKernelEntry(RippleKernel)
{
    return rippleWavesReference;
}

void rippleWaves(const RippleFrame &f)
{
    rippleKernelEntry(rippleKernelFor(f))(f);
}

RoundDotPainter roundDotPainterFor(bool, int32_t, int32_t, int32_t)
{
    return RoundDotPainter::Pixels;
}

void paintSquareDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                    uint32_t colour)
{
    squareDotReference(dst, width, height, x, y, half, colour);
}

void paintRoundDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour)
{
    roundDotReference(dst, width, height, x, y, radius, colour);
}

// Never asked for here (the painter is always the pixel loops); the same
// pixels, dot after dot.
void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots,
                   int count)
{
    for (int k = 0; k < count; ++k) roundDotReference(dst, width, height, dots[k].x, dots[k].y, radius, dots[k].colour);
}

void roundDotsLastToFirst(const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, int64_t stride,
                          int32_t radius)
{
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        roundDotReference(dst, width, height, x, y, radius, roundDotColour(src, width, x, y));
    });
}
