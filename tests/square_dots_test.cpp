// primitivePointillize: square dots in the colour of the source pixel under
// each centre, alpha byte 0x0F, placed by the random sequence. What it shares
// with round dots, huge dot sizes among them, is tested on both in
// dots_test.cpp.
#include "effects_support.h"
#include "param_name.h"

namespace qtp::test {
namespace {

// The one dot on the 46 x 13 image, at (41, 7).
struct Shape {
    int32_t dotSize;
    int32_t edge;
};

std::ostream &operator<<(std::ostream &os, const Shape &s) {
    return os << "dot size " << s.dotSize << ", edge " << s.edge;
}

class SquareDotsShape : public ::testing::TestWithParam<Shape> {};

TEST_P(SquareDotsShape, IsASquareOfOddEdge) {
    const Shape s = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &) {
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
                                           Shape{9, 9}),
                         [](const auto &info) { return "DotSize" + numberName(info.param.dotSize); });

}  // namespace
}  // namespace qtp::test
