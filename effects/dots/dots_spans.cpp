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
    if (half < 0) return;
    const Span cols = clipSpan(x, half, width), rows = clipSpan(y, half, height);
    for (intptr_t j = rows.lo; j <= rows.hi; ++j) fillRun(dst, intptr_t(j) * width, cols, colour);
}

namespace {

// Two steps of the generator undone at once: a dot is two draws, and the
// band passes walk the dots from the last, so this is their one chain of
// dependent multiplications.
constexpr uint32_t kInverseMultiplier = inverseModulo32(kRandomMultiplier);
static inline uint32_t randomStepBackTwice(uint32_t state) {
    return state * (kInverseMultiplier * kInverseMultiplier) -
           kRandomIncrement * kInverseMultiplier * (kInverseMultiplier + 1u);
}

// Dots of at most this many rows either side of the centre have their rows
// fetched before they are painted (two fetches a row).
constexpr int32_t kFetchedReach = 31;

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
    Span rows = clipSpan(y, chords.radius() - 1, height);
    if (rows.lo < window.lo) rows.lo = window.lo;
    if (rows.hi > window.hi) rows.hi = window.hi;
    for (intptr_t j = rows.lo; j <= rows.hi; ++j) run(j, clipSpan(x, chords.at(j >= y ? j - y : y - j), width));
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
    const int32_t reach = chords.radius() - 1;
    auto paint = [&](const Placed &d) {
        const uint32_t colour = roundDotColour(src, width, d.x, d.y);
        roundDotRuns(chords, width, height, d.x, d.y, {1, height - 1}, [&](intptr_t row, Span cols) {
            if (cols.lo <= cols.hi) fillRun(dst, intptr_t(row) * width, cols, colour);
        });
    };
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        Placed &slot = ring[placed % kAhead];
        if (placed >= kAhead) paint(slot);
        __builtin_prefetch(src + x + intptr_t(y) * width);
        if (reach >= 0 && reach <= kFetchedReach) {
            const Span rows = clipSpan(y, reach, height), cols = clipSpan(x, reach, width);
            for (intptr_t j = rows.lo; j <= rows.hi; ++j) fetchRowEnds(dst + intptr_t(j) * width, cols);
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
    constexpr int32_t kCoverWords = kCoverageBytes / int32_t(sizeof(CoverWord));
    const int32_t words = (width + kWordBits - 1) / kWordBits;
    const int32_t bandRows = kCoverWords / words < kMaxBandRows ? kCoverWords / words : kMaxBandRows;
    CoverWord bits[kCoverWords], rowFull[kMaxBandRows], blockFull[kMaxBandRows / 8];
    const DrawDivisor byWidth(width), byHeight(height);
    const int32_t reach = radius - 1;  // rows and columns a dot paints either side
    for (int32_t lo = 1; lo <= height - 1; lo += bandRows) {
        const Span band{lo, bandRows - 1 < height - 1 - lo ? lo + bandRows - 1 : height - 1};
        Coverage coverage(dst, width, band, bits, rowFull, blockFull);
        // The rows of the centres whose dots reach the band, compared rather
        // than added so that no reach overflows.
        const Span centres{reach < band.lo ? band.lo - reach : 0,
                           reach < height - 1 - band.hi ? band.hi + reach : height - 1};
        const DrawsNear near(height, centres);
        // Most dots miss the band, so the ones that reach it are queued
        // kQueued deep: the source pixel under a queued dot is far from the
        // last one read, so it is fetched while the dots ahead of it in the
        // queue are painted. The ends of its rows are not fetched, as dot
        // after dot does: about half the queued dots turn out hidden, and
        // fetching their rows cost more than it saved.
        constexpr int kQueued = 16;
        struct Queued {
            int32_t x, y;
        } queue[kQueued];
        int64_t queued = 0;
        auto paint = [&](const Queued &d) {
            Span rows = clipSpan(d.y, reach, height);
            if (rows.lo < band.lo) rows.lo = band.lo;
            if (rows.hi > band.hi) rows.hi = band.hi;
            if (coverage.hidden(rows, clipSpan(d.x, reach, width))) return;  // hidden by later dots
            const uint32_t colour = roundDotColour(src, width, d.x, d.y);
            roundDotRuns(chords, width, height, d.x, d.y, band,
                         [&](intptr_t row, Span cols) { coverage.paint(row, cols, colour); });
        };
        uint32_t s = state;  // the last dot's y was drawn last
        for (int64_t n = 0; n < count; ++n) {
            const int32_t yDraw = randomDraw(s);
            const uint32_t xState = randomStepBack(s);
            s = randomStepBackTwice(s);
            if (!near.maybe(yDraw)) continue;
            const int32_t y = byHeight.remainder(yDraw);
            if (y < centres.lo || y > centres.hi) continue;
            const int32_t x = byWidth.remainder(randomDraw(xState));
            __builtin_prefetch(src + x + intptr_t(y) * width);
            Queued &slot = queue[queued % kQueued];
            if (queued >= kQueued) {
                paint(slot);
                if (coverage.full()) break;  // no earlier dot shows in this band
            }
            slot = {x, y};
            ++queued;
        }
        for (int64_t k = queued > kQueued ? queued - kQueued : 0; k < queued && !coverage.full(); ++k)
            paint(queue[k % kQueued]);
    }
}
