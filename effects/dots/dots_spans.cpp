// Dots painted a row at a time: each row of a dot is one run of pixels, and
// a round dot's runs come from exact integer arithmetic on its rows, so no
// pixel is tested.
#include "chords.h"
#include "clip.h"
#include "coverage.h"
#include "dots.h"
#include "placement.h"
#include "runs.h"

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

}  // namespace

// Both painters stay out of line: merged into the dispatch (as a link-time
// optimizer would, each being called once), dot after dot would take last
// to first's coverage into its frame.
__attribute__((noinline)) void roundDotsInOrder(const DotFrame &f, int64_t stride, int32_t radius) {
    const uint32_t *const src = f.src;
    uint32_t *const dst = f.dst;
    const int32_t width = f.width, height = f.height;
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

__attribute__((noinline)) void roundDotsLastToFirst(const DotFrame &f, int64_t stride, int32_t radius) {
    const uint32_t *const src = f.src;
    uint32_t *const dst = f.dst;
    const int32_t width = f.width, height = f.height;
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
