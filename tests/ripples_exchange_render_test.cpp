// primitiveWaterRipples1's exchange of the two height buffers, which moves raw
// words, and its render: each pixel taken from the source where the heights'
// slope points, from the heights that were current when the call began.
#include <cmath>

#include "ripples_support.h"

namespace qtp::test {
namespace {

// Feeds single frames to primitiveWaterRipples1 and checks them mostly against results worked out
// by hand, in one test also against the reference. Heights travel as raw 32-bit words, in through
// a Frame and back from runInHost as an Outcome, so comparisons are exact to the bit. The exchange
// tests follow both buffers across the swap; the render cases shape the heights around one pixel
// and find out which source pixel arrived there. Tests passing maxDrops 1 need no fresh thread,
// because any number modulo 1 is 0 and brings no splash.
TEST(RippleExchange, MovesRawWordsWhateverTheyHold) {
    BoundVm vm;
    constexpr int32_t kWidth = 9, kHeight = 7, kCells = kWidth * kHeight;
    // Signalling and quiet NaNs with payloads, infinities, negative zero and
    // subnormals must cross unchanged: a trip through a float register may
    // quieten or flush them.
    const std::vector<uint32_t> odd = {0x7F800001u, 0xFFBFFFFFu, 0x7FC12345u, 0x7F800000u, 0xFF800000u,
                                       0x80000000u, 0x00000001u, 0x807FFFFFu, 0x3F800000u, 0x00400000u};
    // Three elements more than the 63 cells, to show where the exchange ends.
    std::vector<uint32_t> previous(kCells + 3), current(kCells + 3);
    for (size_t i = 0; i < previous.size(); ++i) {
        // Two cells in three have their index XORed into bits 12 to 21, which leaves the sign, the
        // exponent, the quiet bit and the low bits alone. Cell 3 keeps the infinity 0x7F800000,
        // while cell 13 turns it into 0x7F80D000, a signalling NaN.
        previous[i] = odd[i % odd.size()] ^ static_cast<uint32_t>(i % 3 == 0 ? 0 : i << 12 & 0x3FF000u);
        // i * 7 + 3 is odd where i is even and even where i is odd, so no cell has the same table
        // entry in both buffers and a missing exchange would show.
        current[i] = odd[(i * 7 + 3) % odd.size()];
    }
    const Frame f{kWidth, distinctPixels(kCells), distinctPixels(kCells, 1), previous, current};
    const Outcome got = runInHost(vm, f, 1);
    for (int32_t i = 0; i < kCells; ++i) EXPECT_EQ(current[i], got.previous[i]) << "cell " << i;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) {
                // Only the border is compared in this direction, since propagation computes the
                // inner cells anew.
                EXPECT_EQ(previous[x + y * kWidth], got.current[x + y * kWidth]) << x << ", " << y;
            }
    // The exchange covers width x height cells, so the elements behind them stay in their own
    // buffers.
    for (int32_t i = kCells; i < kCells + 3; ++i) {
        EXPECT_EQ(previous[i], got.previous[i]) << "beyond the image";
        EXPECT_EQ(current[i], got.current[i]) << "beyond the image";
    }
}

// Both buffers zero: the picture is the source, whatever splashes fall, and
// the new state is what the splashes left, negated and damped inside.
TEST(RippleExchange, ZeroHeightsShowTheSourceAndKeepOnlyTheSplashes) {
    onFreshVm([](BoundVm &vm, DrawProbe &) {
        constexpr int32_t kWidth = 23, kCount = 23 * 17 + 4;
        const std::vector<uint32_t> zero(kWidth * 17, 0u);
        const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 8), zero, zero};
        const Outcome got = runInHost(vm, f, 200);
        model::Random model;
        const Outcome expected = runPlain(f, 200, model);
        expectSameOutcome(got, expected);
        std::vector<uint32_t> picture = f.src;
        std::copy(f.dst.end() - 4, f.dst.end(), picture.end() - 4);
        EXPECT_EQ(picture, got.dst) << "a copy of the source, its last 4 elements untouched";
        EXPECT_EQ(zero, got.previous);
        EXPECT_NE(zero, got.current) << "41 % 200 gives 20 splashes";
    });
}

// The render on a 9 x 7 image (65 elements: two beyond the last row), one
// pixel at a time: heights around it in currentHeights, or for the lag
// case in previousHeights, and the pixel it must take.
struct Slope {
    const char *name;
    int32_t x, y;
    std::vector<std::pair<std::pair<int, int>, float>> heights;  // offset from (x, y), height
    // The source pixel expected at (x, y), in image coordinates after any carry into another row.
    int32_t fromX, fromY;
    // Puts the heights in previousHeights and leaves currentHeights flat, so this frame must not
    // show them yet.
    bool inPrevious;
};

// A failing case prints as its name, not as the bytes of its struct.
void PrintTo(const Slope &c, std::ostream *os) { *os << c.name; }

// y grows downwards, so below is +1.
constexpr std::pair<int, int> kRight{1, 0}, kLeft{-1, 0}, kBelow{0, 1}, kAbove{0, -1}, kOwn{0, 0};

class RippleRender : public ::testing::TestWithParam<Slope> {};

// Only the pixel at (x, y) is judged, because the same heights also tilt its neighbours and move
// what they show.
TEST_P(RippleRender, TakesTheSourcePixelTheSlopeGives) {
    const Slope s = GetParam();
    BoundVm vm;
    constexpr int32_t kWidth = 9, kCells = 63, kCount = 65;
    std::vector<float> heights(kCells, 0.0f);
    // Nothing checks the index, so a case must keep its neighbours inside the 63 cells: below (4,
    // 5) is 4 + 6 x 9 = 58, in the last row.
    for (const auto &h : s.heights) heights[(s.x + h.first.first) + (s.y + h.first.second) * kWidth] = h.second;
    const std::vector<uint32_t> flat(kCells, 0u);
    const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 5), s.inPrevious ? bitsOf(heights) : flat,
                  s.inPrevious ? flat : bitsOf(heights)};
    const Outcome got = runInHost(vm, f, 1);
    const int32_t expected = s.fromX + s.fromY * kWidth, pixel = s.x + s.y * kWidth;
    EXPECT_EQ(f.src[expected], got.dst[pixel]) << "expected the source pixel (" << s.fromX << ", " << s.fromY << ")";
    // On a mismatch this search names the pixel that was taken instead.
    for (int32_t i = 0; i < kCells; ++i)
        if (got.dst[pixel] == f.src[i]) {
            EXPECT_EQ(expected, i) << "took pixel " << i;
        }
    // Elements 63 and 64 follow the last full row, so they keep the destination's words.
    EXPECT_EQ(f.dst[63], got.dst[63]);
    EXPECT_EQ(f.dst[64], got.dst[64]);
}

// The axes treat these differently: a vertical difference that is infinite or NaN counts as 0,
// while a horizontal infinity saturates and a horizontal NaN gives -2.
const float kInf = INFINITY, kNaN = NAN;

// Horizontally, 64 x (right - left) is rounded down and held to -2..2: 2^-7 on the left gives
// -0.5, so -1. Vertically, below - above is truncated, then divided by 64 rounding down: 63 gives
// 0, -65 gives -2. Both shifts are added to the pixel's index, so (7, 3) moved two right is 34 + 2
// = 36, pixel (0, 4). The limit is the 63 cells, not the 65 elements: (7, 4) moved two right and
// two down is 43 + 20 = 63 and keeps its own pixel.
INSTANTIATE_TEST_SUITE_P(
    Pixels, RippleRender,
    ::testing::Values(Slope{"Flat", 4, 3, {}, 4, 3, false},
                      Slope{"RightRisesOneSixtyFourth", 4, 3, {{kRight, 0x1p-6f}}, 5, 3, false},
                      Slope{"LeftRisesOneSixtyFourth", 4, 3, {{kLeft, 0x1p-6f}}, 3, 3, false},
                      Slope{"OneThirtySecondSaturates", 4, 3, {{kRight, 0x1p-5f}}, 6, 3, false},
                      Slope{"SteepSaturates", 4, 3, {{kRight, 1000}}, 6, 3, false},
                      Slope{"SteepBackSaturates", 4, 3, {{kLeft, 1000}}, 2, 3, false},
                      Slope{"HalfBackTakesTheLeftColumn", 4, 3, {{kLeft, 0x1p-7f}}, 3, 3, false},
                      Slope{"HalfForwardKeepsTheColumn", 4, 3, {{kRight, 0x1p-7f}}, 4, 3, false},
                      // 64 x (2^-6 - 2^-36) is 1 - 2^-30, held in single precision as 1.
                      Slope{"JustUnderOneColumnIsHeldAsOne", 4, 3, {{kRight, 0x1p-6f}, {kLeft, 0x1p-36f}}, 5, 3, false},
                      Slope{"HorizontalDifferencesInDouble", 4, 3, {{kOwn, 1e10f}, {kRight, 0x1p-6f}}, 5, 3, false},
                      Slope{"MinusOneMovesUp", 4, 3, {{kAbove, 1}}, 4, 2, false},
                      Slope{"SixtyThreeStays", 4, 3, {{kBelow, 63}}, 4, 3, false},
                      Slope{"SixtyFourMovesDown", 4, 3, {{kBelow, 64}}, 4, 4, false},
                      Slope{"OneTwentyEightMovesTwoDown", 4, 3, {{kBelow, 128}}, 4, 5, false},
                      Slope{"MinusHalfTruncatesToZero", 4, 3, {{kAbove, 0.5f}}, 4, 3, false},
                      Slope{"MinusSixtyFourMovesOneUp", 4, 3, {{kAbove, 64}}, 4, 2, false},
                      Slope{"MinusSixtyFiveMovesTwoUp", 4, 3, {{kAbove, 65}}, 4, 1, false},
                      Slope{"SteepUpSaturates", 4, 3, {{kAbove, 1e6f}}, 4, 1, false},
                      Slope{"VerticalDifferencesInDouble", 4, 3, {{kOwn, 1e10f}, {kBelow, 64}}, 4, 4, false},
                      // The vertical difference converts through 64 bits and keeps the
                      // low 32: 2^32 + 512 gives 512, 2^31 gives -2^31, 2^33 gives 0.
                      Slope{"VerticalKeepsTheLow32Bits", 4, 3, {{kBelow, 0x1.000002p32f}}, 4, 5, false},
                      Slope{"VerticalOf2To31IsNegative", 4, 3, {{kBelow, 0x1p31f}}, 4, 1, false},
                      Slope{"VerticalOf2To33IsZero", 4, 3, {{kBelow, 0x1p33f}}, 4, 3, false},
                      Slope{"VerticalBeyond64BitsIsZero", 4, 3, {{kBelow, 1e20f}}, 4, 3, false},
                      Slope{"VerticalBelowMinus2To63IsZero", 4, 3, {{kAbove, 1e20f}}, 4, 3, false},
                      Slope{"VerticalInfinityIsZero", 4, 3, {{kBelow, kInf}}, 4, 3, false},
                      Slope{"VerticalNaNIsZero", 4, 3, {{kBelow, kNaN}, {kRight, 0x1p-6f}}, 5, 3, false},
                      Slope{"HorizontalNaNIsMinusTwo", 4, 3, {{kRight, kNaN}, {kBelow, 64}}, 2, 4, false},
                      Slope{"HorizontalInfinitySaturates", 4, 3, {{kRight, kInf}}, 6, 3, false},
                      Slope{"InfinityMinusInfinity", 4, 3, {{kOwn, kInf}}, 2, 3, false},
                      Slope{"BothWays", 4, 3, {{kRight, 0x1p-6f}, {kBelow, 64}}, 5, 4, false},
                      Slope{"PictureLagsOneFrame", 4, 3, {{kRight, 0x1p-5f}, {kBelow, 128}}, 4, 3, true},
                      Slope{"CarriesIntoTheNextRow", 7, 3, {{kRight, 0x1p-5f}}, 0, 4, false},
                      Slope{"CarriesDownAndOver", 7, 3, {{kRight, 0x1p-5f}, {kBelow, 64}}, 0, 5, false},
                      Slope{"BelowTheImageKeepsItsOwn", 4, 5, {{kBelow, 128}}, 4, 5, false},
                      Slope{"LastRowReachable", 4, 4, {{kBelow, 128}}, 4, 6, false},
                      Slope{"CarryPastTheEndKeepsItsOwn", 7, 4, {{kRight, 0x1p-5f}, {kBelow, 128}}, 7, 4, false},
                      Slope{"TopLeftInteriorReachesTheCorner", 2, 2, {{kLeft, 1000}, {kAbove, 1000}}, 0, 0, false}),
    byName);

}  // namespace
}  // namespace qtp::test
