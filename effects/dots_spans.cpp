// Dots painted a row at a time: each row of a dot is one run of pixels, and
// a round dot's runs come from exact integer arithmetic on its rows, so no
// pixel is tested.
#include <math.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dots.h"
#include "pixels.h"

namespace {

// The largest k with k x k <= n, for 0 <= n < 2^62. The double root is
// within one of it; the exact products settle which.
int64_t squareRootFloor(int64_t n)
{
    int64_t k = static_cast<int64_t>(sqrt(static_cast<double>(n)));
    while (k * k > n) --k;
    while ((k + 1) * (k + 1) <= n) ++k;
    return k;
}

// Four pixels a store: at -O2 the compiler leaves a loop of unknown length
// scalar, and dots are mostly such runs. A run of four or more ends with a
// store that overlaps the one before it, which writes the same colour again.
void fillRun(uint32_t *dst, int64_t at, Span cols, uint32_t colour)
{
    uint32_t *p = dst + at + cols.lo;
    const int64_t n = cols.hi - cols.lo + 1;
#if defined(__SSE2__)
    if (n < 4) {
        for (int64_t k = 0; k < n; ++k) p[k] = colour;
        return;
    }
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    for (int64_t k = 0; k + 4 < n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(p + k), four);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 4), four);
#else
    for (int64_t k = 0; k < n; ++k) p[k] = colour;
#endif
}

}  // namespace

void squareDotRows(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                   uint32_t colour)
{
    const Span cols = clipSpan(x, half, width), rows = clipSpan(y, half, height);
    for (int64_t j = rows.lo; j <= rows.hi; ++j) fillRun(dst, j * width, cols, colour);
}

namespace {

// The rows of a round dot that fall within `window` (rows already clipped to
// the image).
void roundDotWithin(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                    uint32_t colour, Span window)
{
    if (radius <= 0) return;
    const int64_t limit = int64_t(radius) * radius;
    Span rows = clipSpan(y, radius, height);
    if (rows.lo < window.lo) rows.lo = window.lo;
    if (rows.hi > window.hi) rows.hi = window.hi;
    if (rows.lo > rows.hi) return;
    // Row y + d and row y - d share a run: the columns i with
    // (i - x)^2 < limit - d^2. Walking d outward from the nearest painted
    // row, the run's half-width k only shrinks, so one root per dot starts
    // it and exact products step it down.
    const int64_t first = rows.lo > y ? rows.lo - y : (rows.hi < y ? y - rows.hi : 0);
    const int64_t last = rows.hi - y > y - rows.lo ? rows.hi - y : y - rows.lo;
    if (limit - first * first <= 0) return;
    int64_t k = squareRootFloor(limit - first * first - 1);
    for (int64_t d = first; d <= last; ++d) {
        while (k >= 0 && k * k + d * d >= limit) --k;
        if (k < 0) return;
        const Span cols = clipSpan(x, k, width);
        if (y + d <= rows.hi && y + d >= rows.lo) fillRun(dst, (y + d) * width, cols, colour);
        if (d > 0 && y - d >= rows.lo && y - d <= rows.hi) fillRun(dst, (y - d) * width, cols, colour);
    }
}

}  // namespace

void roundDotSpans(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour)
{
    roundDotWithin(dst, width, height, x, y, radius, colour, {1, int64_t(height) - 1});
}

void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots,
                   int count)
{
    if (radius <= 0 || count == 0) return;
    // About 256 KB of destination a band: the rows being painted stay in the
    // cache while every dot of the batch that reaches them is painted.
    const int64_t bandRows = width < 65536 ? 65536 / width : 1;
    for (int64_t lo = 1; lo <= int64_t(height) - 1; lo += bandRows) {
        const Span band{lo, lo + bandRows - 1 < int64_t(height) - 1 ? lo + bandRows - 1 : int64_t(height) - 1};
        for (int k = 0; k < count; ++k) {
            const PlacedDot &d = dots[k];
            if (int64_t(d.y) + radius < band.lo || int64_t(d.y) - radius > band.hi) continue;
            roundDotWithin(dst, width, height, d.x, d.y, radius, d.colour, band);
        }
    }
}
