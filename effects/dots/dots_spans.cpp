// Dots painted a row at a time: each row of a dot is one run of pixels, and
// a round dot's runs come from exact integer arithmetic on its rows, so no
// pixel is tested.
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "chords.h"
#include "clip.h"
#include "dots.h"
#include "placement.h"

namespace {

// Four pixels in one store: SSE2, SIMD128 in the wasm build that has it, or
// NEON on aarch64.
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
#elif defined(__aarch64__)
#define QTP_FOUR_PIXEL_STORES 1
using FourPixels = uint32x4_t;
inline FourPixels fourPixels(uint32_t colour) { return vdupq_n_u32(colour); }
inline void storeFour(uint32_t *p, FourPixels v) { vst1q_u32(p, v); }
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

// Dots of at most this many rows either side of the centre have their rows
// fetched before they are painted (two fetches a row).
constexpr int64_t kFetchedReach = 31;

// Fetches the cache lines of a run's ends, to be written.
void fetchRowEnds(uint32_t *line, Span cols) {
    __builtin_prefetch(line + cols.lo, 1);
    __builtin_prefetch(line + cols.hi, 1);
}

// The runs of a round dot's rows that fall within `window` (rows already
// clipped to the image), as run(row, columns); a run clipped away to nothing
// (a centre in column 0 with a half-width of 0) is an empty span.
template <typename Run>
void roundDotRuns(const Chords &chords, int32_t width, int32_t height, int32_t x, int32_t y, Span window, Run run) {
    if (chords.radius() == 0) return;
    Span rows = clipSpan(y, int64_t(chords.radius()) - 1, height);
    if (rows.lo < window.lo) rows.lo = window.lo;
    if (rows.hi > window.hi) rows.hi = window.hi;
    for (int64_t j = rows.lo; j <= rows.hi; ++j) run(j, clipSpan(x, chords.at(j >= y ? j - y : y - j), width));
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

constexpr int32_t kMaxBandRows = 256;

// Which random draws may give a row within `rows`: one bit for every 8 draws
// (0 to 32767), set when any of the 8 does, so that a dot far from the band
// is passed over by its draw alone.
class DrawsNear {
public:
    DrawsNear(int32_t height, Span rows) {
        memset(bits_, 0, sizeof bits_);
        if (rows.lo < 0) rows.lo = 0;
        if (rows.hi > int64_t(height) - 1) rows.hi = int64_t(height) - 1;
        for (int64_t first = 0; first <= 32767; first += height)
            for (int64_t d = first + rows.lo; d <= first + rows.hi && d <= 32767; d = (d | 7) + 1)
                bits_[d >> 9] |= uint64_t(1) << ((d >> 3) & 63);
    }

    bool maybe(int32_t draw) const { return (bits_[draw >> 9] >> ((draw >> 3) & 63)) & 1; }

private:
    uint64_t bits_[32768 / 8 / 64];
};

// A band of rows and which of its pixels a later dot has painted: one bit a
// pixel, a row of `words` 64-bit words, with the bits of column 0 and of the
// columns past the row's end set from the start, so that a word is all ones
// once its pixels are painted. Above them two coarser levels, so that hidden
// runs and hidden dots are passed over before any of their words is read:
// one word a row whose bit g says that the row's group g of words is all
// ones (groups of a power of two words, at most 64 a row: single words up to
// 4096 pixels a row), and one word for every 8 rows, the AND of its rows'.
class Coverage {
public:
    Coverage(uint32_t *dst, int32_t width, Span rows, uint64_t *bits, uint64_t *rowFull, uint64_t *blockFull)
        : dst_(dst),
          width_(width),
          rows_(rows),
          words_((width + 63) / 64),
          bits_(bits),
          rowFull_(rowFull),
          blockFull_(blockFull) {
        while ((int64_t(64) << groupShift_) < words_) ++groupShift_;
        const int64_t count = rows.hi - rows.lo + 1;
        memset(bits_, 0, size_t(count) * size_t(words_) * 8);
        const uint64_t pastEnd = width % 64 == 0 ? 0 : ~uint64_t(0) << (width % 64);
        for (int64_t r = 0; r < count; ++r) {
            bits_[r * words_] |= 1;
            bits_[r * words_ + words_ - 1] |= pastEnd;
        }
        memset(rowFull_, 0, size_t(count) * 8);
        memset(blockFull_, 0, size_t((count + 7) / 8) * 8);
        left_ = count * (int64_t(width) - 1);
    }

    bool full() const { return left_ == 0; }

    // Whether the columns are painted on every row of `rows` (within the
    // band), by the blocks of 8 rows: their rows outside `rows` must be
    // painted too, so a dot may pass as visible that is not.
    bool hidden(Span rows, Span cols) const {
        const uint64_t want = groups(cols.lo >> 6, cols.hi >> 6);
        for (int64_t b = (rows.lo - rows_.lo) >> 3; b <= (rows.hi - rows_.lo) >> 3; ++b)
            if ((blockFull_[b] & want) != want) return false;
        return true;
    }

    // Paints the pixels of the run that no later dot has painted.
    void paint(int64_t row, Span cols, uint32_t colour) {
        if (cols.lo > cols.hi) return;
        const int64_t r = row - rows_.lo;
        const int64_t wlo = cols.lo >> 6, whi = cols.hi >> 6;
        const uint64_t want = groups(wlo, whi);
        if ((rowFull_[r] & want) == want) return;
        uint64_t *bits = bits_ + r * words_;
        uint32_t *line = dst_ + row * width_;
        int64_t painted = 0;
        for (int64_t w = wlo; w <= whi; ++w) {
            const int64_t lo = w << 6 > cols.lo ? w << 6 : cols.lo,
                          hi = (w << 6) + 63 < cols.hi ? (w << 6) + 63 : cols.hi;
            const uint64_t run = (~uint64_t(0) >> (63 - (hi - lo))) << (lo & 63);
            uint64_t fresh = run & ~bits[w];
            if (fresh == 0) continue;
            bits[w] |= fresh;
            if (bits[w] == ~uint64_t(0)) wordFull(r, int32_t(w));
            if (fresh == run) {
                fillRun(line, 0, {lo, hi}, colour);
                painted += hi - lo + 1;
                continue;
            }
            // Partly covered: the fresh pixels as runs, where each starts
            // and how long it is.
            while (fresh != 0) {
                const int start = __builtin_ctzll(fresh);
                const uint64_t rest = ~(fresh >> start);
                const int length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
                fillRun(line, (w << 6) + start, {0, length - 1}, colour);
                painted += length;
                fresh = start + length >= 64 ? 0 : fresh & (~uint64_t(0) << (start + length));
            }
        }
        left_ -= painted;
    }

private:
    // The bits of the groups that hold words lo to hi.
    uint64_t groups(int64_t lo, int64_t hi) const {
        const int64_t glo = lo >> groupShift_, ghi = hi >> groupShift_;
        return (~uint64_t(0) >> (63 - (ghi - glo))) << glo;
    }

    void wordFull(int64_t r, int32_t w) {
        const int32_t g = w >> groupShift_;
        const uint64_t *row = bits_ + r * words_;
        const int32_t end = (g + 1) << groupShift_ < words_ ? (g + 1) << groupShift_ : words_;
        for (int32_t k = g << groupShift_; k < end; ++k)
            if (row[k] != ~uint64_t(0)) return;
        rowFull_[r] |= uint64_t(1) << g;
        // Rows past the band's end count as painted.
        const int64_t b = r >> 3, last = rows_.hi - rows_.lo;
        uint64_t all = ~uint64_t(0);
        for (int64_t k = b << 3; k <= (b << 3) + 7 && k <= last; ++k) all &= rowFull_[k];
        blockFull_[b] = all;
    }

    uint32_t *dst_;
    int32_t width_;
    Span rows_;
    int32_t words_, groupShift_ = 0;
    uint64_t *bits_, *rowFull_, *blockFull_;
    int64_t left_;
};

}  // namespace

// Both painters stay out of line: merged into the dispatch (as a link-time
// optimizer would, each being called once), dot after dot would take last
// to first's coverage into its frame.
__attribute__((noinline)) void roundDotsInOrder(const uint32_t *src, uint32_t *dst, int32_t width, int32_t height,
                                                int64_t stride, int32_t radius) {
    const Chords chords(radius);
    // A dot is placed kAhead dots before it is painted, and its source pixel
    // and (up to kFetchedReach) the ends of its rows are fetched meanwhile:
    // the picture is far larger than the caches and the dots fall anywhere
    // in it. The colour is read as the dot is painted, after every earlier
    // dot, as the order asks.
    constexpr int kAhead = 16;
    struct Placed {
        int32_t x, y;
    } ring[kAhead];
    int64_t placed = 0;
    const int64_t reach = int64_t(chords.radius()) - 1;
    auto paint = [&](const Placed &d) {
        const uint32_t colour = roundDotColour(src, width, d.x, d.y);
        roundDotRuns(chords, width, height, d.x, d.y, {1, int64_t(height) - 1}, [&](int64_t row, Span cols) {
            if (cols.lo <= cols.hi) fillRun(dst, row * width, cols, colour);
        });
    };
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        Placed &slot = ring[placed % kAhead];
        if (placed >= kAhead) paint(slot);
        __builtin_prefetch(src + x + int64_t(y) * width);
        if (reach >= 0 && reach <= kFetchedReach) {
            const Span rows = clipSpan(y, reach, height), cols = clipSpan(x, reach, width);
            for (int64_t j = rows.lo; j <= rows.hi; ++j) fetchRowEnds(dst + j * width, cols);
        }
        slot = {x, y};
        ++placed;
    });
    for (int64_t n = placed > kAhead ? placed - kAhead : 0; n < placed; ++n) paint(ring[n % kAhead]);
}

__attribute__((noinline)) void roundDotsLastToFirst(const uint32_t *src, uint32_t *dst, int32_t width, int32_t height,
                                                    int64_t stride, int32_t radius) {
    uint32_t state = readRandomState();
    int64_t count = 0;
    placeDotsDrawing([&] { return randomDraw(state = randomStep(state)); }, width, height, stride,
                     [&](int32_t, int32_t) { ++count; });
    writeRandomState(state);
    if (radius <= 0 || count == 0 || width > kLastToFirstMaxWidth) return;

    const Chords chords(radius);
    const int32_t words = (width + 63) / 64;
    const int64_t bandRows = kCoverageWords / words < kMaxBandRows ? kCoverageWords / words : kMaxBandRows;
    uint64_t bits[kCoverageWords], rowFull[kMaxBandRows], blockFull[kMaxBandRows / 8];
    const DrawDivisor byWidth(width), byHeight(height);
    const int64_t reach = int64_t(radius) - 1;  // rows and columns a dot paints either side
    for (int64_t lo = 1; lo <= int64_t(height) - 1; lo += bandRows) {
        const Span band{lo, lo + bandRows - 1 < int64_t(height) - 1 ? lo + bandRows - 1 : int64_t(height) - 1};
        Coverage coverage(dst, width, band, bits, rowFull, blockFull);
        // The source pixel under a dot is far from the last one read and the
        // band's rows are written in no order, so the centre of the dot
        // kAhead dots on (about 8 of the band's own when there are 16
        // bands) and the ends of its rows in the band are fetched while
        // this one is painted, as dot after dot does.
        constexpr int kAhead = 128;
        uint32_t s = state, ahead = state;  // the last dot's y was drawn last
        for (int k = 0; k < kAhead; ++k) ahead = randomStepBack(randomStepBack(ahead));
        const DrawsNear near(height, {band.lo - reach, band.hi + reach});
        for (int64_t n = 0; n < count && !coverage.full(); ++n) {
            const int32_t yDraw = randomDraw(s);
            s = randomStepBack(s);
            const uint32_t xState = s;
            s = randomStepBack(s);
            const int32_t aheadDraw = randomDraw(ahead);
            ahead = randomStepBack(ahead);
            if (near.maybe(aheadDraw)) {
                const int32_t aheadY = byHeight.remainder(aheadDraw);
                if (int64_t(aheadY) + reach >= band.lo && int64_t(aheadY) - reach <= band.hi) {
                    const int32_t aheadX = byWidth.remainder(randomDraw(ahead));
                    __builtin_prefetch(src + aheadX + int64_t(aheadY) * width);
                    if (reach <= kFetchedReach) {
                        const Span cols = clipSpan(aheadX, reach, width);
                        const int64_t top = int64_t(aheadY) - reach, bottom = int64_t(aheadY) + reach;
                        for (int64_t j = top > band.lo ? top : band.lo; j <= (bottom < band.hi ? bottom : band.hi); ++j)
                            fetchRowEnds(dst + j * width, cols);
                    }
                }
            }
            ahead = randomStepBack(ahead);
            if (!near.maybe(yDraw)) continue;
            const int32_t y = byHeight.remainder(yDraw);
            if (int64_t(y) + reach < band.lo || int64_t(y) - reach > band.hi) continue;
            const int32_t x = byWidth.remainder(randomDraw(xState));
            Span rows{int64_t(y) - reach, int64_t(y) + reach};
            if (rows.lo < band.lo) rows.lo = band.lo;
            if (rows.hi > band.hi) rows.hi = band.hi;
            if (coverage.hidden(rows, clipSpan(x, reach, width))) continue;  // hidden by later dots
            const uint32_t colour = roundDotColour(src, width, x, y);
            roundDotRuns(chords, width, height, x, y, band,
                         [&](int64_t row, Span cols) { coverage.paint(row, cols, colour); });
        }
    }
}
