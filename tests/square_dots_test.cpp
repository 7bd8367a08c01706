// primitivePointillize: square dots in the colour of the source pixel under
// each centre, alpha byte 0x0F, placed by the random sequence. What it shares
// with round dots is tested on both in dots_test.cpp.
#include <chrono>

#include "effects_support.h"

namespace qtp::test {
namespace {

// The one dot on the 46 x 13 image, at (41, 7).
struct Shape {
    int32_t dotSize;
    int32_t edge;
};

class SquareDotsShape : public ::testing::TestWithParam<Shape> {};

TEST_P(SquareDotsShape, IsASquareOfOddEdge) {
    const Shape s = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        const LoneDot dot = loneDot(vm, kSquareDots, s.dotSize, 9);
        EXPECT_EQ((dot.source[dot.at(0, 0)] & 0x00FFFFFFu) | 0x0F000000u, dot.colour);
        std::vector<uint32_t> expected = dot.before;
        const int32_t half = s.edge / 2;
        for (int32_t dy = -half; dy <= half; ++dy)
            for (int32_t dx = -half; dx <= half; ++dx) expected[dot.at(dx, dy)] = dot.colour;
        EXPECT_TRUE(sameWords(dot.after, expected));
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, SquareDotsShape,
                         ::testing::Values(Shape{1, 1}, Shape{2, 3}, Shape{3, 3}, Shape{4, 5}, Shape{5, 5}, Shape{8, 9},
                                           Shape{9, 9}));

// A huge dot size is a huge positive stride, so the 53 x 41 image takes one
// dot, at (41, 17) on a fresh thread, and the dot covers the whole image
// from column 1 and row 1 on. Its cost is the image's area, not its size.
class SquareDotsHuge : public ::testing::TestWithParam<int32_t> {};

TEST_P(SquareDotsHuge, OneDotCoversTheImageAtOnce) {
    const int32_t dotSize = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        constexpr int32_t kWidth = 53, kHeight = 41;
        const std::vector<uint32_t> source = distinctPixels(kWidth * kHeight),
                                    before = distinctPixels(source.size(), 4);
        const Oop src = vm.words(source), dst = vm.words(before);
        const auto start = std::chrono::steady_clock::now();
        CallResult r =
            vm.call("primitivePointillize", vm.receiver(), {src, dst, Vm::integer(kWidth), Vm::integer(dotSize)});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        EXPECT_LT(took.count(), 2.0);
        std::vector<uint32_t> expected = before;
        const uint32_t colour = (source[41 + 17 * kWidth] & 0x00FFFFFFu) | 0x0F000000u;
        for (int32_t j = 1; j < kHeight; ++j)
            for (int32_t i = 1; i < kWidth; ++i) expected[i + j * kWidth] = colour;
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected));
        model::Random model;
        model.next(), model.next();
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// 8 x size passes 2^31 at 2^28 and wraps to 0 and to -8 in 32 bits at 2^29
// and 2^30 - 1; the drawn centre plus the stride passes 2^31 from 2^28 - 1.
INSTANTIATE_TEST_SUITE_P(Sizes, SquareDotsHuge, ::testing::Values((1 << 28) - 1, 1 << 28, 1 << 29, (1 << 30) - 1));

}  // namespace
}  // namespace qtp::test
