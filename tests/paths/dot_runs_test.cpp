// Dots painted by runs against dots painted pixel by pixel: the same
// destination after a sequence of overlapping dots of every kind of size,
// including sizes far beyond the image and radii whose squares pass 32 bits.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "dots.h"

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
