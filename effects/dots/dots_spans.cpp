// Dots painted a row at a time: each row of a dot is one run of pixels, and
// a round dot's runs come from exact integer arithmetic on its rows, so no
// pixel is tested.
#include <math.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "dots.h"
#include "placement.h"

namespace {

// The largest k with k x k <= n, for 0 <= n < 2^62. The double root is
// within one of it; the exact products settle which.
int64_t squareRootFloor(int64_t n) {
    int64_t k = static_cast<int64_t>(sqrt(static_cast<double>(n)));
    while (k * k > n) --k;
    while ((k + 1) * (k + 1) <= n) ++k;
    return k;
}

// Four pixels in one store: SSE2, or SIMD128 in the wasm build that has it.
#if defined(__SSE2__)
#define QTP_FOUR_PIXEL_STORES 1
using FourPixels = __m128i;
inline FourPixels fourPixels(uint32_t colour) { return _mm_set1_epi32(static_cast<int>(colour)); }
inline void storeFour(uint32_t *p, FourPixels v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
#elif defined(__wasm_simd128__)
#define QTP_FOUR_PIXEL_STORES 1
using FourPixels = v128_t;
inline FourPixels fourPixels(uint32_t colour) { return wasm_u32x4_splat(colour); }
inline void storeFour(uint32_t *p, FourPixels v) { wasm_v128_store(p, v); }
#endif

// Four pixels a store: at -O2 the compiler leaves a loop of unknown length
// scalar, and dots are mostly such runs. A run of four or more ends with a
// store that overlaps the one before it, which writes the same colour again.
void fillRun(uint32_t *dst, int64_t at, Span cols, uint32_t colour) {
    uint32_t *p = dst + at + cols.lo;
    const int64_t n = cols.hi - cols.lo + 1;
#if defined(QTP_FOUR_PIXEL_STORES)
    if (n < 4) {
        for (int64_t k = 0; k < n; ++k) p[k] = colour;
        return;
    }
    const FourPixels four = fourPixels(colour);
    for (int64_t k = 0; k + 4 < n; k += 4) storeFour(p + k, four);
    storeFour(p + n - 4, four);
#else
    for (int64_t k = 0; k < n; ++k) p[k] = colour;
#endif
}

}  // namespace

void squareDotRows(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour) {
    const Span cols = clipSpan(x, half, width), rows = clipSpan(y, half, height);
    for (int64_t j = rows.lo; j <= rows.hi; ++j) fillRun(dst, j * width, cols, colour);
}

namespace {

// The runs of a round dot's rows that fall within `window` (rows already
// clipped to the image), as run(row, columns).
template <typename Run>
void roundDotRuns(int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius, Span window, Run run) {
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
        if (y + d <= rows.hi && y + d >= rows.lo) run(y + d, cols);
        if (d > 0 && y - d >= rows.lo && y - d <= rows.hi) run(y - d, cols);
    }
}

// n / d and n % d for a random draw n (below 2^15) and any positive d, by a
// multiplication: m = floor(2^47 / d) + 1 exceeds 2^47 / d by at most 1, so
// n x m / 2^47 exceeds n / d by less than 2^-32, less than any fraction's
// distance to the next multiple of 1 / d.
struct DrawDivisor {
    uint64_t m;
    int32_t d;
    explicit DrawDivisor(int32_t divisor) : m((uint64_t(1) << 47) / uint64_t(divisor) + 1), d(divisor) {}
    int32_t remainder(int32_t n) const { return n - int32_t((uint64_t(n) * m) >> 47) * d; }
};

// A band of rows and which of its pixels a later dot has painted: one bit a
// pixel, a row of `words` 64-bit words each, and a count a row.
class Coverage {
public:
    Coverage(uint32_t *dst, int32_t width, Span rows, uint64_t *bits, int32_t words, int32_t *counts)
        : dst_(dst), width_(width), rows_(rows), bits_(bits), words_(words), counts_(counts) {
        memset(bits_, 0, size_t(rows.hi - rows.lo + 1) * size_t(words) * 8);
        for (int64_t r = 0; r <= rows.hi - rows.lo; ++r) counts_[r] = 0;
        // Columns 1 to width - 1 of each row may be painted.
        left_ = (rows.hi - rows.lo + 1) * (int64_t(width) - 1);
    }

    bool full() const { return left_ == 0; }

    // Whether every row of [lo, hi] (within the band) is painted already.
    bool rowsFull(int64_t lo, int64_t hi) const {
        for (int64_t r = (lo > rows_.lo ? lo : rows_.lo) - rows_.lo; r <= (hi < rows_.hi ? hi : rows_.hi) - rows_.lo;
             ++r)
            if (counts_[r] != width_ - 1) return false;
        return true;
    }

    // Paints the pixels of the run that no later dot has painted.
    void paint(int64_t row, Span cols, uint32_t colour) {
        const int64_t r = row - rows_.lo;
        if (counts_[r] == width_ - 1 || cols.lo > cols.hi) return;  // a run clipped away is empty
        uint64_t *bits = bits_ + r * words_;
        uint32_t *line = dst_ + row * width_;
        int32_t painted = 0;
        for (int64_t w = cols.lo >> 6; w <= cols.hi >> 6; ++w) {
            const int64_t lo = w << 6 > cols.lo ? w << 6 : cols.lo,
                          hi = (w << 6) + 63 < cols.hi ? (w << 6) + 63 : cols.hi;
            const uint64_t run = (~uint64_t(0) >> (63 - (hi - lo))) << (lo & 63);
            uint64_t fresh = run & ~bits[w];
            if (fresh == 0) continue;
            bits[w] |= fresh;
            if (fresh == run) {
                fillRun(line, 0, {lo, hi}, colour);
                painted += int32_t(hi - lo + 1);
                continue;
            }
            for (; fresh != 0; fresh &= fresh - 1, ++painted) line[(w << 6) + __builtin_ctzll(fresh)] = colour;
        }
        counts_[r] += painted;
        left_ -= painted;
    }

private:
    uint32_t *dst_;
    int32_t width_;
    Span rows_;
    uint64_t *bits_;
    int32_t words_;
    int32_t *counts_;
    int64_t left_;
};

}  // namespace

void roundDotSpans(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour) {
    roundDotRuns(width, height, x, y, radius, {1, int64_t(height) - 1},
                 [&](int64_t row, Span cols) { fillRun(dst, row * width, cols, colour); });
}

void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots, int count) {
    if (radius <= 0 || count == 0) return;
    // About 256 KB of destination a band: the rows being painted stay in the
    // cache while every dot of the batch that reaches them is painted.
    const int64_t bandRows = width < 65536 ? 65536 / width : 1;
    for (int64_t lo = 1; lo <= int64_t(height) - 1; lo += bandRows) {
        const Span band{lo, lo + bandRows - 1 < int64_t(height) - 1 ? lo + bandRows - 1 : int64_t(height) - 1};
        for (int k = 0; k < count; ++k) {
            const PlacedDot &d = dots[k];
            if (int64_t(d.y) + radius < band.lo || int64_t(d.y) - radius > band.hi) continue;
            roundDotRuns(width, height, d.x, d.y, radius, band,
                         [&](int64_t row, Span cols) { fillRun(dst, row * width, cols, d.colour); });
        }
    }
}

void roundDotsLastToFirst(const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, int64_t stride,
                          int32_t radius) {
    uint32_t state = readRandomState();
    int64_t count = 0;
    placeDotsDrawing([&] { return randomDraw(state = randomStep(state)); }, width, height, stride,
                     [&](int32_t, int32_t) { ++count; });
    writeRandomState(state);
    if (radius <= 0 || count == 0 || width > kLastToFirstMaxWidth) return;

    const int32_t words = (width + 63) / 64;
    constexpr int32_t kMaxBandRows = 512;
    const int64_t bandRows = kCoverageWords / words < kMaxBandRows ? kCoverageWords / words : kMaxBandRows;
    uint64_t bits[kCoverageWords];
    int32_t counts[kMaxBandRows];
    const DrawDivisor byWidth(width), byHeight(height);
    for (int64_t lo = 1; lo <= int64_t(height) - 1; lo += bandRows) {
        const Span band{lo, lo + bandRows - 1 < int64_t(height) - 1 ? lo + bandRows - 1 : int64_t(height) - 1};
        Coverage coverage(dst, width, band, bits, words, counts);
        // The source pixel under a dot is far from the last one read, so
        // the centre kAhead dots on is fetched while this one is painted.
        constexpr int kAhead = 8;
        uint32_t s = state, ahead = state;  // the last dot's y was drawn last
        for (int k = 0; k < kAhead; ++k) ahead = randomStepBack(randomStepBack(ahead));
        for (int64_t n = 0; n < count && !coverage.full(); ++n) {
            const int32_t y = byHeight.remainder(randomDraw(s));
            s = randomStepBack(s);
            const uint32_t xState = s;
            s = randomStepBack(s);
            const int32_t aheadY = byHeight.remainder(randomDraw(ahead));
            ahead = randomStepBack(ahead);
            if (int64_t(aheadY) + radius >= band.lo && int64_t(aheadY) - radius <= band.hi)
                __builtin_prefetch(src + byWidth.remainder(randomDraw(ahead)) + int64_t(aheadY) * width);
            ahead = randomStepBack(ahead);
            if (int64_t(y) + radius < band.lo || int64_t(y) - radius > band.hi) continue;
            if (coverage.rowsFull(int64_t(y) - radius + 1, int64_t(y) + radius - 1)) continue;  // hidden by later dots
            const int32_t x = byWidth.remainder(randomDraw(xState));
            const uint32_t colour = roundDotColour(src, width, x, y);
            roundDotRuns(width, height, x, y, radius, band,
                         [&](int64_t row, Span cols) { coverage.paint(row, cols, colour); });
        }
    }
}
