// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the centre's source pixel with alpha
// bits 24-30 set. What it shares with square dots is tested on both in
// dots_test.cpp.
#include <chrono>

#include "effects_support.h"

namespace qtp::test {
namespace {

auto byName = [](const auto &info) { return std::string(info.param.name); };

// The one dot on the 46 x 13 image, at (41, 7), with spacing 1.
struct Shape {
    int32_t radius;
    int pixels;
};

class RoundDotsShape : public ::testing::TestWithParam<Shape> {};

TEST_P(RoundDotsShape, HoldsThePixelsStrictlyCloserThanTheRadius) {
    const Shape s = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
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
                                           Shape{0, 0}, Shape{-1, 0}, Shape{-7, 0}, Shape{-(1 << 30), 0}));

TEST(RoundDots, PixelsAtTheRadiusStayUnpainted) {
    onFreshThread([] {
        BoundVm vm;
        const LoneDot dot = loneDot(vm, kRoundDots, 3, 2);
        EXPECT_EQ(dot.before[dot.at(0, 3)], dot.after[dot.at(0, 3)]) << "distance exactly 3";
        EXPECT_EQ(dot.before[dot.at(-3, 0)], dot.after[dot.at(-3, 0)]);
        EXPECT_NE(dot.before[dot.at(2, 2)], dot.after[dot.at(2, 2)]) << "distance 2.83";
        EXPECT_NE(dot.before[dot.at(-2, -2)], dot.after[dot.at(-2, -2)]);
    });
}

// Radii past 46340, where one term of the squared offset no longer fits 32
// bits: the test stays exact. On a 46500 x 3 image a fresh thread puts the
// one dot at (41, 2); rows 1 and 2 are painted from column 1 to the last
// column closer than the radius. The 53 x 41 image takes one dot at (41, 17)
// that covers it whole. The cost is the image's area however big the dot.
struct Wide {
    const char *name;
    int32_t width, height, radius, spacing, lastColumn;
};

class RoundDotsWide : public ::testing::TestWithParam<Wide> {};

TEST_P(RoundDotsWide, PaintsExactlyThePixelsCloserThanTheRadius) {
    const Wide w = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const std::vector<uint32_t> source = distinctPixels(size_t(w.width) * w.height);
        const Oop src = vm.words(source), dst = vm.words(source.size(), 0);
        const auto start = std::chrono::steady_clock::now();
        CallResult r = vm.call("primitivePointillize2Params", vm.receiver(),
                               {src, dst, Vm::integer(w.width), Vm::integer(w.radius), Vm::integer(w.spacing)});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        EXPECT_LT(took.count(), 2.0);

        model::Random model;
        const int32_t x = model.next() % w.width, y = model.next() % w.height;
        const uint32_t colour = source[x + size_t(y) * w.width] | 0x7F000000u;
        std::vector<uint32_t> expected(source.size(), 0);
        for (int32_t j = 1; j < w.height; ++j)
            for (int32_t i = 1; i <= w.lastColumn; ++i) expected[i + size_t(j) * w.width] = colour;
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected));
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Radii, RoundDotsWide,
                         ::testing::Values(Wide{"Radius46340", 46500, 3, 46340, 8192, 41 + 46339},
                                           Wide{"Radius46341", 46500, 3, 46341, 8192, 41 + 46340},
                                           Wide{"Radius46342", 46500, 3, 46342, 8192, 41 + 46341},
                                           Wide{"Radius50000", 46500, 3, 50000, 8192, 46499},
                                           Wide{"LargestRadius", 46500, 3, (1 << 30) - 1, 8192, 46499},
                                           Wide{"LargestRadiusSmallImage", 53, 41, (1 << 30) - 1, 1 << 29, 52}),
                         byName);

// The model paints each row of a round dot from a square root made exact;
// held here to the pixel-by-pixel rule (columns and rows 1 and on) on dots
// clipped every way and on radii whose squares pass 32 bits.
struct ModelDot {
    int32_t width, height, radius, x, y;
};

TEST(RoundDotsModel, PaintsThePixelsCloserThanTheRadius) {
    const ModelDot cases[] = {
        {61, 37, 0, 30, 18},      {61, 37, 1, 30, 18},         {61, 37, 2, 30, 18},      {61, 37, 7, 30, 18},
        {61, 37, 20, 30, 18},     {61, 37, 20, 0, 0},          {61, 37, 20, 60, 36},     {61, 37, 36, 1, 35},
        {61, 37, 33, 59, 2},      {61, 37, 60, 30, 18},        {61, 37, -5, 30, 18},     {46500, 3, 46340, 41, 1},
        {46500, 3, 46341, 41, 2}, {46500, 3, 46342, 46000, 1}, {3, 46500, 46341, 1, 41}, {61, 37, (1 << 30) - 1, 5, 5},
    };
    for (const ModelDot &c : cases) {
        const std::vector<uint32_t> source = distinctPixels(size_t(c.width) * c.height);
        std::vector<uint32_t> painted(source.size(), 0), expected(source.size(), 0);
        model::paintDot({model::DotShape::Round, c.radius, 0}, source.data(), painted.data(), c.width, c.height, c.x,
                        c.y);
        const uint32_t colour = source[c.x + size_t(c.y) * c.width] | 0x7F000000u;
        for (int64_t j = 1; j < c.height; ++j)
            for (int64_t i = 1; i < c.width; ++i)
                if (c.radius > 0 && (i - c.x) * (i - c.x) + (j - c.y) * (j - c.y) < int64_t{c.radius} * c.radius)
                    expected[i + j * c.width] = colour;
        EXPECT_TRUE(sameWords(painted, expected))
            << c.width << " x " << c.height << ", radius " << c.radius << " at (" << c.x << ", " << c.y << ")";
    }
}

}  // namespace
}  // namespace qtp::test
