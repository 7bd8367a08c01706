// Dots painted by runs against dots painted pixel by pixel: the same
// destination after a sequence of overlapping dots of every kind of size,
// including sizes far beyond the image and radii whose squares pass 32 bits.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "dots/dots.h"
#include "dots/placement.h"

namespace {

using Painter = void (*)(uint32_t *, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);

struct Sizes {
    int32_t w, h;
    std::vector<int32_t> reaches;  // half-sizes or radii
};

const Sizes kSizes[] = {
    {3, 3, {-5, 0, 1, 2, 3, 9}},
    {17, 11, {-1, 0, 1, 2, 3, 4, 5, 8, 16, 40}},
    {64, 1, {1, 3, 70}},
    {1, 64, {1, 3, 70}},
    {203, 157, {1, 5, 6, 20, 21, 99, 200, 1000}},
    {97, 61, {46339, 46340, 46341, 65536, 2000000000, INT_MAX}},
};

// Dots of one reach at random centres, each in its own colour, so that a
// wrong pixel or a wrong order of dots shows.
std::vector<uint32_t> paint(Painter painter, const Sizes &s, int32_t reach, uint32_t seed) {
    std::vector<uint32_t> dst(size_t(s.w) * s.h + 5, 0x11111111u);
    std::mt19937 rng(seed);
    for (uint32_t n = 1; n <= 40; ++n)
        painter(dst.data(), s.w, s.h, int32_t(rng() % s.w), int32_t(rng() % s.h), reach, n * 0x01010101u);
    return dst;
}

TEST(DotRuns, SquareDotsMatchThePixelLoops) {
    uint32_t seed = 0;
    for (const Sizes &s : kSizes)
        for (int32_t half : s.reaches) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " half " << half);
            ++seed;
            EXPECT_EQ(paint(squareDotReference, s, half, seed), paint(squareDotRows, s, half, seed));
        }
}

TEST(DotRuns, RoundDotsMatchThePixelLoops) {
    uint32_t seed = 100;
    for (const Sizes &s : kSizes)
        for (int32_t radius : s.reaches) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " radius " << radius);
            ++seed;
            EXPECT_EQ(paint(roundDotReference, s, radius, seed), paint(roundDotSpans, s, radius, seed));
        }
}

// A batch painted band by band leaves what the same dots painted one after
// another leave: the bands are disjoint and each sees the dots in order.
// Many overlapping dots, each in its own colour, make a reordering show; the
// sizes put band edges inside dots (a narrow tall picture has few, long bands).
TEST(DotRuns, RoundDotBatchesMatchDotAfterDot) {
    uint32_t seed = 500;
    for (const Sizes &s : {Sizes{1920, 301, {1, 5, 20, 80}}, Sizes{70000, 5, {3}}, Sizes{3, 9000, {2, 40}},
                           Sizes{97, 61, {46341, INT_MAX}}}) {
        for (int32_t radius : s.reaches) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " radius " << radius);
            std::mt19937 rng(++seed);
            std::vector<PlacedDot> dots(700);
            for (size_t n = 0; n < dots.size(); ++n)
                dots[n] = {int32_t(rng() % s.w), int32_t(rng() % s.h), uint32_t(n + 1) * 0x00010101u};
            std::vector<uint32_t> want(size_t(s.w) * s.h + 5, 0x11111111u), got(want);
            for (const PlacedDot &d : dots) roundDotReference(want.data(), s.w, s.h, d.x, d.y, radius, d.colour);
            roundDotBands(got.data(), s.w, s.h, radius, dots.data(), int(dots.size()));
            EXPECT_EQ(want, got);
        }
    }
}

// All dots of a call painted last to first against placing and painting
// them dot after dot with the pixel loops, from the same random state: the
// same destination, and the same state after. The source is random, so each
// dot has its own colour and a wrong order shows. Bands hold
// kCoverageWords / ceil(width / 64) rows (at most 512), so the tall and the
// very wide pictures put band boundaries through many dots.
struct Call {
    int32_t w, h;
    std::vector<int32_t> radii;
};

const Call kCalls[] = {
    {3, 3, {0, 1, 5, 20, 50, 46341}},
    {4, 5, {1, 2, 3}},
    {17, 11, {-3, 0, 1, 5, 20, 50, 46341}},
    {203, 157, {1, 5, 20, 50, 46341}},
    {1921, 1081, {0, 1, 5, 20, 50}},
    {3, 3000, {2, 40}},
    {30000, 40, {5, 20}},
    {65, 700, {1, 9, 33}},
};

TEST(DotRuns, RoundDotsLastToFirstMatchDotAfterDot) {
    for (const Call &c : kCalls)
        for (int32_t radius : c.radii)
            for (int32_t spacing : {1, 2})
                for (uint32_t start : {1u, 0x9E3779B9u}) {
                    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " radius " << radius << " spacing "
                                                      << spacing << " state " << start);
                    const size_t cells = size_t(c.w) * c.h;
                    std::vector<uint32_t> src(cells + 5);
                    std::mt19937 rng(c.w * 31 + c.h);
                    for (uint32_t &p : src) p = uint32_t(rng());
                    std::vector<uint32_t> want(cells + 5, 0x11111111u), got(want);
                    writeRandomState(start);
                    placeDots(c.w, c.h, 8 * spacing, [&](int32_t x, int32_t y) {
                        roundDotReference(want.data(), c.w, c.h, x, y, radius, src[x + size_t(y) * c.w] | 0x7F000000u);
                    });
                    const uint32_t after = readRandomState();
                    writeRandomState(start);
                    roundDotsLastToFirst(src.data(), got.data(), c.w, c.h, 8 * spacing, radius);
                    EXPECT_EQ(after, readRandomState());
                    EXPECT_TRUE(want == got) << "a pixel differs";
                }
}

// Which painter a whole call takes, and that it leaves the pixel loops'
// destination and random state: dot after dot whenever source and
// destination meet (a dot may read what an earlier one painted), last to
// first for dots that overlap many times (radius at least 20 x spacing) on a
// picture whose coverage row fits, bands otherwise.
TEST(DotRuns, EachCallTakesItsPainterAndLeavesThePixelLoopsResult) {
    const struct {
        bool shared;
        int32_t width, height, radius, spacing;
        RoundDotPainter want;
    } table[] = {
        {true, 1920, 40, 50, 1, RoundDotPainter::Runs},
        {true, 1920, 40, 5, 1, RoundDotPainter::Runs},
        {false, 1920, 40, 50, 1, RoundDotPainter::LastToFirst},
        {false, 1920, 40, 20, 1, RoundDotPainter::LastToFirst},
        {false, 1920, 40, 19, 1, RoundDotPainter::Bands},
        {false, 1920, 40, 20, 2, RoundDotPainter::Bands},
        {false, 1920, 40, 40, 2, RoundDotPainter::LastToFirst},
        {false, 1920, 40, 39, 2, RoundDotPainter::Bands},
        {false, 97, 61, 0x7FFFFFFF, 0x7FFFFFFF, RoundDotPainter::Bands},  // 20 x spacing beyond 32 bits
        {false, 97, 61, 0x7FFFFFFF, 0x7FFFFFFF / 20, RoundDotPainter::LastToFirst},
        // Placement loops that end on such a width need a large stride.
        {false, kLastToFirstMaxWidth, 3, 20 * 30000, 30000, RoundDotPainter::LastToFirst},
        {false, kLastToFirstMaxWidth + 1, 3, 20 * 30000, 30000, RoundDotPainter::Bands},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(::testing::Message() << row.shared << " " << row.width << "x" << row.height << " radius "
                                          << row.radius << " spacing " << row.spacing);
        const size_t cells = size_t(row.width) * row.height;
        std::vector<uint32_t> src(cells + 3);
        std::mt19937 rng(row.radius);
        for (uint32_t &p : src) p = uint32_t(rng());
        std::vector<uint32_t> want = row.shared ? src : std::vector<uint32_t>(src.size(), 0x11111111u), got(want);
        const int64_t stride = 8 * int64_t(row.spacing);
        writeRandomState(7);
        const uint32_t *wantSrc = row.shared ? want.data() : src.data();
        placeDots(row.width, row.height, stride, [&](int32_t x, int32_t y) {
            roundDotReference(want.data(), row.width, row.height, x, y, row.radius,
                              roundDotColour(wantSrc, row.width, x, y));
        });
        const uint32_t after = readRandomState();
        writeRandomState(7);
        const DotImage image{
            0, row.shared ? got.data() : src.data(), got.data(), row.width, int32_t(src.size()), row.height};
        EXPECT_EQ(int(row.want), int(paintRoundDots(image, stride, row.radius, row.spacing)));
        EXPECT_EQ(after, readRandomState());
        EXPECT_TRUE(want == got) << "a pixel differs";
    }
}

// Stepping back undoes a step for every state, the end points included.
TEST(DotRuns, RandomStepsUndo) {
    std::mt19937 rng(3);
    for (uint32_t s : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, uint32_t(rng()), uint32_t(rng())}) {
        EXPECT_EQ(s, randomStepBack(randomStep(s)));
        EXPECT_EQ(s, randomStep(randomStepBack(s)));
    }
}

// The run's end where the exact test is tightest: a radius whose square
// minus a row's squared offset is a perfect square plus or minus one.
TEST(DotRuns, RoundRunsEndExactlyAtTheCircle) {
    const Sizes s{211, 211, {}};
    for (int32_t radius : {5, 13, 25, 65, 85, 100, 105}) {
        SCOPED_TRACE(radius);
        std::vector<uint32_t> want(size_t(s.w) * s.h, 0), got(want);
        roundDotReference(want.data(), s.w, s.h, 105, 105, radius, 7);
        roundDotSpans(got.data(), s.w, s.h, 105, 105, radius, 7);
        EXPECT_EQ(want, got);
    }
}

}  // namespace
