// The paths of the reference-only build: every frame and every dot by the
// plain loops, which define the effects' results.
#include "dots.h"
#include "ripples.h"

void rippleWaves(const RippleFrame &f)
{
    rippleWavesReference(f);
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

bool roundDotsBatched()
{
    return false;
}

// Never asked for here (round dots are not batched); the same pixels, dot
// after dot.
void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots,
                   int count)
{
    for (int k = 0; k < count; ++k) roundDotReference(dst, width, height, dots[k].x, dots[k].y, radius, dots[k].colour);
}
