// primitiveWaterRipples1's random splashes: how many numbers a frame draws,
// the values a splash stores, and where splashes near the edges land.
#include <cmath>

#include "param_name.h"
#include "ripples_support.h"

namespace qtp::test {
namespace {

// A fresh thread's first draw is 41; the frame draws it, then three per
// splash. A height of 0 still draws every splash, and writes nothing.
struct Draws {
    const char *name;
    // The width may be negative and count need not fill whole rows. draws is the total for the
    // frame, 1 + 3 x splashes, so 4 means one splash and 61 means twenty.
    int32_t width, count, maxDrops, draws;
};

// A failing case prints as its name, not as the bytes of its struct.
void PrintTo(const Draws &c, std::ostream *os) { *os << c.name; }

class RippleDraws : public ::testing::TestWithParam<Draws> {};

// The buffers are checked against the model, but the number of draws is checked against the table,
// so a miscount that the call and the model had in common would still fail.
TEST_P(RippleDraws, OnePlusThreePerSplash) {
    const Draws c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const Frame f{c.width, distinctPixels(c.count), distinctPixels(c.count, 2), distinctHeights(c.count, 1.0f),
                      distinctHeights(c.count, 2.0f)};
        const Objects o = place(vm, f, Sharing::None);
        // Taken after the objects are placed and before the call, so that the comparison below
        // sees just what the call wrote. This is why the test uses place and callRipples instead
        // of runInHost.
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = callRipples(vm, o, c.width, c.maxDrops);
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        // With fewer elements than one row there is no cell to splash, propagate or paint, so none
        // of the objects may change even though the numbers are still drawn.
        if (f.height() == 0) {
            EXPECT_THAT(vm.changedSince(before), ::testing::ElementsAre("stack"));
        }
        model::Random model;
        const Outcome expected = runPlain(f, c.maxDrops, model);
        expectSameOutcome({vm.wordsOf(o.dst), vm.wordsOf(o.previous), vm.wordsOf(o.current)}, expected);
        // A separate generator from the start of the sequence, stepped by the table's count alone.
        // The model above has already been moved on by runPlain and would only repeat its own
        // count.
        model::Random counted;
        for (int32_t n = 0; n < c.draws; ++n) counted.next();
        EXPECT_TRUE(sequenceAt(probe, counted)) << c.draws << " numbers drawn";
    });
}

// The remainder of 41 by maxDrops decides the splashes: 41 % 3 = 2 gives none, 41 % 19 = 3 and 41
// % 37 = 4 give one, and a remainder of 41 gives twenty. The sign of maxDrops makes no difference,
// since 41 % -19 is also 3.
INSTANTIATE_TEST_SUITE_P(
    MaxDrops, RippleDraws,
    ::testing::Values(Draws{"One", 7, 35, 1, 1}, Draws{"Three", 7, 35, 3, 1}, Draws{"Four", 7, 35, 4, 1},
                      Draws{"MinusOne", 7, 35, -1, 1}, Draws{"Forty", 7, 35, 40, 1},
                      Draws{"NineteenOneSplash", 7, 35, 19, 4}, Draws{"ThirtySevenOneSplash", 7, 35, 37, 4},
                      Draws{"ThirtyEightOneSplash", 7, 35, 38, 4}, Draws{"MinusNineteen", 7, 35, -19, 4},
                      Draws{"Thousand", 7, 35, 1000, 61}, Draws{"MinusThousand", 7, 35, -1000, 61},
                      Draws{"Largest", 7, 35, (1 << 30) - 1, 61}, Draws{"Smallest", 7, 35, -(1 << 30), 61},
                      Draws{"HeightZero", 7, 5, 1000, 61}, Draws{"HeightZeroNegativeWidth", -7, 5, 1000, 61},
                      Draws{"NegativeWidth", -3, 10, 1000, 61}, Draws{"OneByOne", 1, 1, 1000, 61}),
    byName);

// One splash of each strength on a 13 x 5 image, centred in column 5 to 8 so
// that row 4, which propagation never touches, shows a whole footprint row
// as stored: offsets 3 rows up for centre row 1, 2 for row 2, 1 for row 3,
// and the centre's own row for row 4.
constexpr int32_t kSplashWidth = 13, kSplashHeight = 5;

struct Anchor {
    int32_t centreRow, offset;  // the cell (cx + offset, 4)
    uint32_t bits;
};

// The anchors are bit patterns written out by hand, independent of the formula the test evaluates.
// The list may be empty, and then the formula and the model do the checking.
struct Strength {
    int32_t strength;
    std::vector<Anchor> anchors;
};

std::ostream &operator<<(std::ostream &os, const Strength &s) { return os << "strength " << s.strength; }

class RippleSplash : public ::testing::TestWithParam<Strength> {};

// Each strength is tried with its centre in rows 1 to 4. Splashes go into the previous heights,
// which the exchange hands back as current, so the stored values are read from got.current.
TEST_P(RippleSplash, StoresItsValuesRoundedOnceFromDouble) {
    const Strength st = GetParam();
    for (int32_t row = 1; row <= 4; ++row) {
        onFreshVm([&](BoundVm &vm, DrawProbe &) {
            // Finds how many draws to pass over until the next frame has exactly one splash of
            // this strength in this row. Centre columns 5 to 8 keep offsets of -4 to 4 within
            // columns 1 to 12, clear of column 0 and of the right edge.
            const int64_t skip = drawsBefore(kSplashWidth, kSplashHeight, 4, [&](const std::vector<Placed> &p) {
                return p.size() == 1 && p[0].strength == st.strength && p[0].cy == row && p[0].cx >= 5 && p[0].cx <= 8;
            });
            ASSERT_GE(skip, 0);
            // The real generator and the model must skip the same number of draws, or the two
            // frames would splash in different places.
            skipDraws(vm, skip);
            model::Random model;
            model.step(skip);
            // Looking up the centre uses up draws, so it is done on a copy. The model itself has
            // to stay at the start of the frame for runPlain below.
            model::Random ahead = model;
            const int32_t cx = drawSplashes(ahead, 4, kSplashWidth)[0].cx;

            constexpr int32_t kCount = kSplashWidth * kSplashHeight;
            const Frame f{kSplashWidth, distinctPixels(kCount), distinctPixels(kCount, 6),
                          distinctHeights(kCount, 3.0f, 0.5f), std::vector<uint32_t>(kCount, 0)};
            const Outcome got = runInHost(vm, f, 4);
            expectSameOutcome(got, runPlain(f, 4, model));

            const uint32_t *lastRow = got.current.data() + 4 * kSplashWidth;
            for (const Anchor &a : st.anchors) {
                if (a.centreRow == row) {
                    EXPECT_EQ(a.bits, lastRow[cx + a.offset]) << "offset " << a.offset << " from row " << row;
                }
            }
            // Rows from the centre down to row 4, from 3 for centre row 1 to 0 for centre row 4.
            const int32_t oy = 4 - row;
            for (int32_t ox = -4; ox <= 4; ++ox) {
                // At three rows away an offset of 4 gives q = 16 + 9 = 25, where the factor 1 - q
                // / 25 reaches zero, so the footprint there ends at 3. In nearer rows an offset of
                // 4 gives at most 16 + 4 = 20.
                if (std::abs(ox) > (oy == 3 ? 3 : 4)) continue;
                const int32_t q = ox * ox + oy * oy;
                if (q == 0)
                    EXPECT_EQ(f.previous[cx + 4 * kSplashWidth], lastRow[cx]) << "the centre keeps its height";
                else
                    EXPECT_EQ(bitsOf(static_cast<float>(st.strength * (1.0 - q / 25.0))), lastRow[cx + ox])
                        << "offset " << ox << " from row " << row;
            }
            EXPECT_EQ(f.previous[0 + 4 * kSplashWidth], lastRow[0]) << "column 0 is never splashed";
        });
    }
}

// Strength 0 has anchors because it must still overwrite the old heights with zeros. Strengths 2
// to 6 have none.
INSTANTIATE_TEST_SUITE_P(Strengths, RippleSplash,
                         ::testing::Values(Strength{0, {{2, 0, 0u}, {3, -4, 0u}}},
                                           // 0.2 to single precision; single-precision arithmetic
                                           // throughout would store 0x3E4CCCCC.
                                           Strength{1, {{2, -4, 0x3E4CCCCDu}, {2, 4, 0x3E4CCCCDu}}}, Strength{2, {}},
                                           Strength{3, {}}, Strength{4, {}}, Strength{5, {}}, Strength{6, {}},
                                           // 6.72 at q = 1 and 1.4 at q = 20.
                                           Strength{7,
                                                    {{3, 0, 0x40D70A3Du}, {2, -4, 0x3FB33333u}, {2, 4, 0x3FB33333u}}}),
                         [](const auto &info) { return "Strength" + numberName(info.param.strength); });

// Splashes at the edges store only inside the splash cells, columns and rows
// 1 on; later splashes replace earlier ones where they overlap.
struct Placement {
    const char *name;
    int32_t maxDrops;
    // Picks the frame by its list of splashes, in the order they are drawn. It is a plain function
    // pointer, so the lambdas below cannot capture anything.
    bool (*wanted)(const std::vector<Placed> &);
};

void PrintTo(const Placement &c, std::ostream *os) { *os << c.name; }

constexpr int32_t kEdgeWidth = 11, kEdgeHeight = 9;

class RippleSplashEdges : public ::testing::TestWithParam<Placement> {};

TEST_P(RippleSplashEdges, LandOnlyInsideTheSplashCells) {
    const Placement c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &) {
        const int64_t skip = drawsBefore(kEdgeWidth, kEdgeHeight, c.maxDrops, c.wanted);
        ASSERT_GE(skip, 0);
        skipDraws(vm, skip);
        model::Random model;
        model.step(skip);
        constexpr int32_t kCount = kEdgeWidth * kEdgeHeight;
        const Frame f{kEdgeWidth, distinctPixels(kCount), distinctPixels(kCount, 6),
                      distinctHeights(kCount, 5.0f, 0.25f), std::vector<uint32_t>(kCount, 0)};
        const Outcome got = runInHost(vm, f, c.maxDrops);
        expectSameOutcome(got, runPlain(f, c.maxDrops, model));
        // Propagation leaves the border alone, so row 0 and column 0 come through the exchange as
        // they were unless a splash wrote there.
        for (int32_t i = 0; i < kEdgeWidth; ++i) EXPECT_EQ(f.previous[i], got.current[i]) << "row 0";
        for (int32_t j = 0; j < kEdgeHeight; ++j)
            EXPECT_EQ(f.previous[j * kEdgeWidth], got.current[j * kEdgeWidth]) << "column 0";
        EXPECT_TRUE(sameWords(got.dst, f.src)) << "flat current heights show the source as it is";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Centres, RippleSplashEdges,
    ::testing::Values(
        Placement{"TopLeftCorner", 4,
                  [](const std::vector<Placed> &p) { return p.size() == 1 && p[0].cx == 0 && p[0].cy == 0; }},
        Placement{"ColumnOne", 4,
                  [](const std::vector<Placed> &p) { return p.size() == 1 && p[0].cx == 1 && p[0].cy == 4; }},
        Placement{"BottomRightCorner", 4,
                  [](const std::vector<Placed> &p) {
                      return p.size() == 1 && p[0].cx == kEdgeWidth - 1 && p[0].cy == kEdgeHeight - 1;
                  }},
        Placement{"RowZeroMiddle", 4,
                  [](const std::vector<Placed> &p) { return p.size() == 1 && p[0].cx == 5 && p[0].cy == 0; }},
        Placement{"TwoOverlapping", 6,
                  [](const std::vector<Placed> &p) {
                      // The second splash covers the first one's centre at q = 4 + 1 = 5, storing
                      // 0.8 of its own strength there. Different strengths other than zero make
                      // the result depend on which splash came last.
                      return p.size() == 2 && std::abs(p[0].cx - p[1].cx) == 2 && std::abs(p[0].cy - p[1].cy) == 1 &&
                             p[0].strength != p[1].strength && p[0].strength && p[1].strength && p[0].cx > 2 &&
                             p[0].cx < 8 && p[0].cy > 2 && p[0].cy < 6;
                  }},
        Placement{"StrengthZeroOverAnother", 6,
                  [](const std::vector<Placed> &p) {
                      // The second splash must wipe out most of the first with zeros. Skipping it
                      // because its strength is 0 would leave the first one's heights standing.
                      return p.size() == 2 && std::abs(p[0].cx - p[1].cx) <= 1 && p[0].cy == p[1].cy &&
                             p[0].strength > 3 && p[1].strength == 0;
                  }}),
    byName);

}  // namespace
}  // namespace qtp::test
