// The paths of the default build: streaming ripple rows with the widest
// vector set the CPU has, where the frame allows them (one double a cell
// where the target has no vector kernel); dots by runs.
#include "dots.h"
#include "ripples.h"

void rippleWaves(const RippleFrame &f)
{
    if (!rippleRowsApply(f)) {
        rippleWavesReference(f);
#if !QTP_X86 || defined(QTP_SCALAR_ONLY)
    } else {
        rippleWavesScalar(f);
    }
#else
#if !defined(QTP_SSE2_ONLY)
    } else if (cpuHasAvx2()) {
        rippleWavesAvx2(f);
#endif
    } else {
        rippleWavesSse2(f);
    }
#endif
}

void paintSquareDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                    uint32_t colour)
{
    squareDotRows(dst, width, height, x, y, half, colour);
}

void paintRoundDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour)
{
    roundDotSpans(dst, width, height, x, y, radius, colour);
}

bool roundDotsBatched()
{
    return true;
}
