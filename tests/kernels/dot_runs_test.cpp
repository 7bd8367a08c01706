// Dots painted by runs against dots painted pixel by pixel: the same
// destination after a sequence of overlapping dots of every kind of size,
// including sizes far beyond the image and radii whose squares pass 32 bits,
// and whole calls of round dots by each painter against dot after dot.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "dots/chords.h"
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
            EXPECT_EQ(paint(squareDotPlain, s, half, seed), paint(squareDotRows, s, half, seed));
        }
}

// Each row's run is the widest inside the circle, exactly: where radius^2
// minus the row's squared offset is a perfect square, one more or one less,
// in the table and past it, and for radii whose squares pass 32 bits.
TEST(DotRuns, ChordsAreTheWidestRunsInsideTheCircle) {
    for (int32_t radius : {-3, 0, 1, 2, 3, 5, 13, 25, 65, 85, 105, 255, 256, 257, 1105, 46340, 46341, INT_MAX}) {
        SCOPED_TRACE(radius);
        const Chords chords(radius);
        const int64_t r = radius > 0 ? radius : 0, limit = r * r;
        std::vector<int64_t> offsets;
        for (int64_t d = 0; d <= 1200 && d <= r + 1; ++d) offsets.push_back(d);
        for (int64_t d : {r / 2, r - 2, r - 1, r, r + 1})
            if (d >= 0) offsets.push_back(d);
        for (int64_t d : offsets) {
            const int64_t k = chords.at(d);
            if (d >= r) {
                EXPECT_EQ(-1, k) << "offset " << d;
                continue;
            }
            ASSERT_GE(k, 0) << "offset " << d;
            EXPECT_LT(k * k + d * d, limit) << "offset " << d;
            EXPECT_GE((k + 1) * (k + 1) + d * d, limit) << "offset " << d;
        }
    }
}

// All dots of a call by each fast painter against placing and painting them
// dot after dot with the pixel loops, from the same random state: the same
// destination, and the same state after. The source is random, so each dot
// has its own colour and a wrong order shows; dot after dot also runs with
// the source as the destination, where a dot takes the colour an earlier
// one left. Last to first holds as many rows a band as kCoverageBytes has
// room for, in whole coverage words a row (at most 256), so the tall and the
// very wide pictures put band boundaries through many dots; rows of 65, 128
// and 30000 pixels end in every way within a word of 32 or 64 bits, and the
// widest groups its words (by 8 or by 32) in the coverage's row level;
// radius 600 reaches past the chords' table.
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
    {3, 3000, {2, 40, 600}},
    {30000, 40, {5, 20}},
    {65, 700, {1, 9, 33}},
    {128, 300, {20, 33}},
};

using CallPainter = void (*)(const DotFrame &, int64_t, int32_t);

TEST(DotRuns, WholeCallsMatchDotAfterDot) {
    for (const Call &c : kCalls) {
        const size_t cells = size_t(c.w) * c.h;
        std::vector<uint32_t> src(cells + 5);
        std::mt19937 rng(c.w * 31 + c.h);
        for (uint32_t &p : src) p = uint32_t(rng());
        for (int32_t radius : c.radii)
            for (int32_t spacing : {1, 2})
                for (uint32_t start : {1u, 0x9E3779B9u})
                    for (bool shared : {false, true}) {
                        if (shared && cells > 1000000) continue;  // the smaller pictures show it
                        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " radius " << radius << " spacing "
                                                          << spacing << " state " << start << " shared " << shared);
                        const std::vector<uint32_t> before =
                            shared ? src : std::vector<uint32_t>(cells + 5, 0x11111111u);
                        std::vector<uint32_t> want(before);
                        writeRandomState(start);
                        placeDots(c.w, c.h, 8 * spacing, [&](int32_t x, int32_t y) {
                            roundDotPlain(want.data(), c.w, c.h, x, y, radius,
                                          roundDotColour(shared ? want.data() : src.data(), c.w, x, y));
                        });
                        const uint32_t after = readRandomState();
                        for (CallPainter paint : {roundDotsInOrder, roundDotsLastToFirst}) {
                            if (shared && paint == roundDotsLastToFirst) continue;  // needs them apart
                            SCOPED_TRACE(paint == roundDotsInOrder ? "in order" : "last to first");
                            std::vector<uint32_t> got(before);
                            writeRandomState(start);
                            paint({shared ? got.data() : src.data(), got.data(), c.w, c.h}, 8 * spacing, radius);
                            EXPECT_EQ(after, readRandomState());
                            EXPECT_TRUE(want == got) << "a pixel differs";
                        }
                    }
    }
}

// Which painter a whole call takes, and that it leaves the pixel loops'
// destination and random state: dot after dot whenever source and
// destination meet (a dot may read what an earlier one painted), last to
// first for dots that overlap many times (radius at least 20 and at least
// 10 x spacing, and dots that cover the picture at least 8 times over, and
// at least 280 times over divided by the radius) on a picture whose coverage
// row fits, dot after dot otherwise. From state 7 a 1920x40 call places 1214
// dots at spacing 1, 297 at 2 and 270 at 3: radius 20 covers it 19.9 and 4.9
// times, radius 30 at spacing 3 9.9 times (297 x radius). A 1920x41 call
// places 667 dots at spacing 1: radius 21 covers it 11.7 times (247 x
// radius), radius 22 12.9 times (283 x radius).
TEST(DotRuns, EachCallTakesItsPainterAndLeavesThePixelLoopsResult) {
    using P = RoundDotPainter;
    const struct {
        bool shared;
        int32_t width, height, radius, spacing;
        RoundDotPainter want;
    } table[] = {
        {true, 1920, 40, 50, 1, P::InOrder},
        {true, 1920, 40, 5, 1, P::InOrder},
        {false, 1920, 40, 50, 1, P::LastToFirst},
        {false, 1920, 40, 20, 1, P::LastToFirst},
        {false, 1920, 40, 19, 1, P::InOrder},
        {false, 1920, 40, 5, 1, P::InOrder},
        {false, 1920, 40, 20, 2, P::InOrder},  // too few dots
        {false, 1920, 40, 19, 2, P::InOrder},
        {false, 1920, 40, 30, 3, P::LastToFirst},
        {false, 1920, 40, 29, 3, P::InOrder},
        {false, 1920, 41, 21, 1, P::InOrder},  // dense, but not for dots so small
        {false, 1920, 41, 22, 1, P::LastToFirst},
        {false, 97, 61, 0x7FFFFFFF, 0x7FFFFFFF, P::InOrder},  // 10 x spacing beyond 32 bits
        {false, 97, 61, 0x7FFFFFFF, 0x7FFFFFFF / 10, P::LastToFirst},
        // Placement loops that end on such a width need a large stride.
        {false, kLastToFirstMaxWidth, 3, 10 * 30000, 30000, P::LastToFirst},
        {false, kLastToFirstMaxWidth + 1, 3, 10 * 30000, 30000, P::InOrder},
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
            roundDotPlain(want.data(), row.width, row.height, x, y, row.radius,
                          roundDotColour(wantSrc, row.width, x, y));
        });
        const uint32_t after = readRandomState();
        writeRandomState(7);
        const DotFrame frame{row.shared ? got.data() : src.data(), got.data(), row.width, row.height};
        EXPECT_EQ(int(row.want), int(paintRoundDots(frame, stride, row.radius, row.spacing)));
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

// The placement's remainders by multiplication are the division's for
// every draw (0 to 32767): every divisor up to 4096, then each side of the
// powers of two and of the draws' end, and sizes far past them, which every
// draw is below.
TEST(DotRuns, DrawRemaindersAreTheDivisions) {
    std::vector<int32_t> divisors;
    for (int32_t d = 3; d <= 4096; ++d) divisors.push_back(d);
    for (int32_t p = 4096; p <= (1 << 20); p *= 2)
        for (int32_t d = p - 3; d <= p + 3; ++d) divisors.push_back(d);
    for (int32_t d : {32765, 32766, 32767, 32768, 32769, 46341, 99999, 1000003, INT_MAX}) divisors.push_back(d);
    std::mt19937 rng(5);
    for (int k = 0; k < 200; ++k) divisors.push_back(int32_t(4097 + rng() % 60000));
    for (int32_t d : divisors) {
        const DrawDivisor by(d);
        int32_t wrong = -1;
        for (int32_t n = 0; n <= 32767 && wrong < 0; ++n)
            if (by.remainder(n) != n % d) wrong = n;
        EXPECT_EQ(-1, wrong) << "divisor " << d;
    }
}

}  // namespace
