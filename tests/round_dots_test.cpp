// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the centre's source pixel with alpha
// bits 24-30 set. What it shares with square dots is tested on both in
// dots_test.cpp.
#include "effects_support.h"
#include "param_name.h"

namespace qtp::test {
namespace {

// The one dot on the 46 x 13 image, at (41, 7), with spacing 1.
struct Shape {
    int32_t radius;
    int pixels;
};

std::ostream &operator<<(std::ostream &os, const Shape &s) {
    return os << "radius " << s.radius << ", " << s.pixels << " pixels";
}

class RoundDotsShape : public ::testing::TestWithParam<Shape> {};

TEST_P(RoundDotsShape, HoldsThePixelsStrictlyCloserThanTheRadius) {
    const Shape s = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const LoneDot dot = loneDot(vm, kRoundDots, s.radius, 9);
        EXPECT_EQ(dot.source[dot.at(0, 0)] | 0x7F000000u, dot.colour);
        std::vector<uint32_t> expected = dot.before;
        int painted = 0;
        for (int32_t j = 0; j < kLoneHeight; ++j)
            for (int32_t i = 0; i < kLoneWidth; ++i) {
                const int32_t dx = i - kLoneX, dy = j - kLoneY;
                if (s.radius > 0 && dx * dx + dy * dy < int64_t{s.radius} * s.radius)
                    expected[i + j * kLoneWidth] = dot.colour;
                painted += dot.after[i + j * kLoneWidth] != dot.before[i + j * kLoneWidth];
            }
        EXPECT_EQ(s.pixels, painted);
        EXPECT_TRUE(sameWords(dot.after, expected));
        model::Random model;
        model.next(), model.next();
        EXPECT_TRUE(sequenceAt(probe, model)) << "a dot that paints nothing is drawn all the same";
    });
}

INSTANTIATE_TEST_SUITE_P(Radii, RoundDotsShape,
                         ::testing::Values(Shape{1, 1}, Shape{2, 9}, Shape{3, 25}, Shape{4, 45}, Shape{5, 69},
                                           Shape{0, 0}, Shape{-1, 0}, Shape{-7, 0}, Shape{-(1 << 30), 0}),
                         [](const auto &info) { return "Radius" + numberName(info.param.radius); });

TEST(RoundDots, PixelsAtTheRadiusStayUnpainted) {
    onFreshVm([](BoundVm &vm, DrawProbe &) {
        const LoneDot dot = loneDot(vm, kRoundDots, 3, 2);
        EXPECT_EQ(dot.before[dot.at(0, 3)], dot.after[dot.at(0, 3)]) << "distance exactly 3";
        EXPECT_EQ(dot.before[dot.at(-3, 0)], dot.after[dot.at(-3, 0)]);
        EXPECT_NE(dot.before[dot.at(2, 2)], dot.after[dot.at(2, 2)]) << "distance 2.83";
        EXPECT_NE(dot.before[dot.at(-2, -2)], dot.after[dot.at(-2, -2)]);
    });
}

// Radius 300 reaches past the rows whose chords are worked out once: 288
// rows from the centre, 300^2 - 288^2 = 84^2, so the row holds |dx| <= 83
// and pixel 84 lies exactly on the circle (as do 180 and 240 rows out).
// Whole calls against the model, each painter on its own: a lone dot
// (spacing 1000, placed at (41, 467), whose row 179 ends at column 124) and
// a few overlapping dots (spacing 40) dot after dot, and dozens of dots
// covering the picture many times (spacing 10), last to first. (In place,
// dots that overlap this much soon all take one colour, which would hide a
// wrong row end.)
struct FarRows {
    const char *name;
    int32_t spacing;
};

void PrintTo(const FarRows &c, std::ostream *os) { *os << c.name << ", spacing " << c.spacing; }

class RoundDotsFarRows : public ::testing::TestWithParam<FarRows> {};

TEST_P(RoundDotsFarRows, EndOnTheCircleAsTheModelSays) {
    constexpr int32_t kWidth = 400, kHeight = 600, kRadius = 300;
    const FarRows c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const std::vector<uint32_t> source = distinctPixels(kWidth * kHeight),
                                    before = distinctPixels(source.size(), 5);
        const Oop src = vm.words(source), dst = vm.words(before);
        CallResult r =
            vm.call(kRoundDots.primitive, vm.receiver(), kRoundDots.arguments(src, dst, kWidth, kRadius, c.spacing));
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        model::Random model;
        std::vector<uint32_t> expected = before;
        const int64_t dots =
            paintDots(kRoundDots, source.data(), expected.data(), kWidth, kHeight, kRadius, c.spacing, model);
        const std::vector<uint32_t> after = vm.wordsOf(dst);
        if (c.spacing == 1000) {
            ASSERT_EQ(1, dots);
            EXPECT_NE(before[124 + 179 * kWidth], after[124 + 179 * kWidth]) << "83 columns out, inside";
            EXPECT_EQ(before[125 + 179 * kWidth], after[125 + 179 * kWidth]) << "84 columns out, on the circle";
        }
        EXPECT_TRUE(sameWords(after, expected)) << dots << " dots";
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Painters, RoundDotsFarRows,
                         ::testing::Values(FarRows{"LoneDot", 1000}, FarRows{"SeveralDotsInOrder", 40},
                                           FarRows{"ManyDotsLastToFirst", 10}),
                         [](const ::testing::TestParamInfo<FarRows> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qtp::test
