// primitiveWaterRipples1's propagation: one cell from its neighbours and its
// older height, summed in double in order, rounded, then damped.
#include "ripples_support.h"

namespace qtp::test {
namespace {

// One propagated cell, (3, 2) of a 7 x 5 frame without splashes, from the
// current heights around it and its own older height.
struct Neighbours {
    const char *name;
    float right, left, below, above, upperLeft, lowerLeft, upperRight, lowerRight, own;
    uint32_t bits;
};

// A failing case prints as its name, not as the bytes of its struct.
void PrintTo(const Neighbours &c, std::ostream *os) { *os << c.name; }

class RipplePropagation : public ::testing::TestWithParam<Neighbours> {};

TEST_P(RipplePropagation, SumsInDoubleInOrderThenRoundsTwice) {
    const Neighbours n = GetParam();
    BoundVm vm;
    constexpr int32_t kWidth = 7, kCount = 35, kCell = 3 + 2 * kWidth;
    std::vector<float> current(kCount, 0.0f), previous(kCount, 0.0f);
    current[kCell + 1] = n.right, current[kCell - 1] = n.left;
    current[kCell + kWidth] = n.below, current[kCell - kWidth] = n.above;
    current[kCell - 1 - kWidth] = n.upperLeft, current[kCell - 1 + kWidth] = n.lowerLeft;
    current[kCell + 1 - kWidth] = n.upperRight, current[kCell + 1 + kWidth] = n.lowerRight;
    previous[kCell] = n.own;
    const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 1), bitsOf(previous), bitsOf(current)};
    const Outcome got = runInHost(vm, f, 1);
    EXPECT_EQ(n.bits, got.current[kCell]) << floatOf(got.current[kCell]);
    EXPECT_EQ(f.current, got.previous);
}

INSTANTIATE_TEST_SUITE_P(Cells, RipplePropagation,
                         ::testing::Values(
                             // 1.5 times the damping factor is a tie, which goes to even; with
                             // the double 0.9 it would be 0x3FACCCCD.
                             Neighbours{"EightOnes", 1, 1, 1, 1, 1, 1, 1, 1, 0, 0x3FACCCCCu},
                             Neighbours{"DiagonalCountsHalf", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x3DE66666u},
                             Neighbours{"OlderHeightSubtracted", 0, 0, 0, 0, 0, 0, 0, 0, 3, 0xC02CCCCCu},
                             // In single precision 2^40 + 1 loses the 1.
                             Neighbours{"SumInDouble", 0x1p40f, 1, -0x1p40f, 0, 0, 0, 0, 0, 0, 0x3E666666u},
                             // In double 2^60 + 1 loses it, so the order of the terms shows.
                             Neighbours{"RightLeftBelowInOrder", 0x1p60f, 1, -0x1p60f, 0, 0, 0, 0, 0, 0, 0u},
                             Neighbours{"LeftThenBelow", 1, 0x1p60f, -0x1p60f, 0, 0, 0, 0, 0, 0, 0u},
                             Neighbours{"RightThenLeft", 0x1p60f, -0x1p60f, 1, 0, 0, 0, 0, 0, 0, 0x3E666666u},
                             Neighbours{"AboveThenDiagonalsInOrder", 0, 0, 0, 0x1p60f, 2, -0x1p61f, 0, 0, 0, 0u},
                             Neighbours{"LaterDiagonalsInOrder", 0, 0, 0, 0, 0, 0x1p61f, 2, -0x1p61f, 0, 0u},
                             // v / 4 is 1 + 569 x 2^-34: stored as 1.0 before the damping,
                             // where a single rounding of the product would give 0x3F666667.
                             Neighbours{"StoredBeforeDamping", 4, 569 * 0x1p-32f, 0, 0, 0, 0, 0, 0, 0, 0x3F666666u}),
                         byName);

}  // namespace
}  // namespace qtp::test
