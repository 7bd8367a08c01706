// The paths of a build with fast kernels: streaming ripple rows with the
// widest kernel this build has and the CPU runs, where the frame allows
// them; round dots painted last to first or in bands where source and
// destination are apart, dot after dot otherwise; dots by runs.
#include "dots.h"
#include "ripples.h"

namespace {

// The widest ripple kernel compiled into this build; the variants that
// measure a narrower one leave the wider ones out altogether.
#if !QTP_X86 || defined(QTP_SCALAR_ONLY)
constexpr RippleKernel kWidest = RippleKernel::Scalar;
#elif defined(QTP_SSE2_ONLY)
constexpr RippleKernel kWidest = RippleKernel::Sse2;
#elif defined(QTP_AVX2_ONLY) || !QTP_X86_64
constexpr RippleKernel kWidest = RippleKernel::Avx2;
#else
constexpr RippleKernel kWidest = RippleKernel::Avx512;
#endif

}  // namespace

RippleKernel rippleKernelFor(const RippleFrame &f)
{
    return chooseRippleKernel(kWidest, cpuVectors(), f);
}

RippleKernelEntry rippleKernelEntry(RippleKernel k)
{
    switch (k) {
    case RippleKernel::Plain:
        return rippleWavesReference;
    case RippleKernel::Scalar:
        return rippleWavesScalar;
#if QTP_X86 && !defined(QTP_SCALAR_ONLY)
    case RippleKernel::Sse2:
        return rippleWavesSse2;
#if !defined(QTP_SSE2_ONLY)
    case RippleKernel::Avx2:
        return rippleWavesAvx2;
#if !defined(QTP_AVX2_ONLY) && QTP_X86_64
    case RippleKernel::Avx512:
        return rippleWavesAvx512;
#endif
#endif
#endif
    default:
        return rippleWavesReference;  // a kernel this build leaves out is never chosen
    }
}

void rippleWaves(const RippleFrame &f)
{
    rippleKernelEntry(rippleKernelFor(f))(f);
}

RoundDotPainter roundDotPainterFor(bool sharedMemory, int32_t width, int32_t radius, int32_t spacing)
{
    if (sharedMemory) return RoundDotPainter::Runs;
    if (width > kLastToFirstMaxWidth || int64_t(radius) < int64_t(kLastToFirstRadiusPerSpacing) * spacing)
        return RoundDotPainter::Bands;
    return RoundDotPainter::LastToFirst;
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
