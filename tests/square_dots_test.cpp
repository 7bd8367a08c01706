// primitivePointillize: square dots in the colour of the source pixel under
// each centre, alpha byte 0x0F, placed by the random sequence.
#include <chrono>

#include "effects_support.h"

namespace qtp::test {
namespace {

auto byName = [](const auto &info) { return std::string(info.param.name); };

class SquareDotsArguments : public ::testing::TestWithParam<DotFault> {};

TEST_P(SquareDotsArguments, AreFetchedInOrderAndAWrongOneFailsWithoutATrace) {
    checkDotFault(kSquareDots, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Faults, SquareDotsArguments, ::testing::ValuesIn(dotFaults(false)), byName);

class SquareDotsPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SquareDotsPlacement, DrawsWhatItsLoopsDrawOrFailsWhenTheyCouldNeverEnd) {
    checkPlacement(kSquareDots, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Images, SquareDotsPlacement, ::testing::ValuesIn(placementCases()), byName);

TEST(SquareDots, ZeroWidthFailsWhateverTheElementCount) {
    for (int32_t count : {0, 9, 35}) checkZeroWidth(kSquareDots, count);
}

// A 3 x 3 image on a fresh thread: the first draws, 41 and 18467, put the
// only dot at (2, 2), and only the part of it inside the image is painted.
struct Corner {
    const char *name;
    int32_t dotSize;
    std::vector<size_t> painted;
};

class SquareDotsCorner : public ::testing::TestWithParam<Corner> {};

TEST_P(SquareDotsCorner, PaintsOnlyTheDotsPixelsInsideTheImage) {
    const Corner c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const std::vector<uint32_t> source = distinctPixels(9), before = distinctPixels(9, 5);
        const Oop src = vm.words(source), dst = vm.words(before);
        CallResult r = vm.call("primitivePointillize", vm.receiver(),
                               {src, dst, Vm::integer(3), Vm::integer(c.dotSize)});
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        std::vector<uint32_t> expected = before;
        for (size_t i : c.painted) expected[i] = (source[8] & 0x00FFFFFFu) | 0x0F000000u;
        EXPECT_EQ(expected, vm.wordsOf(dst));
        model::Random model;
        model.next(), model.next();
        EXPECT_TRUE(sequenceAt(probe, model)) << "two numbers drawn, so the next is 6334";
    });
}

INSTANTIATE_TEST_SUITE_P(FreshThread, SquareDotsCorner,
                         ::testing::Values(Corner{"Size1", 1, {8}}, Corner{"Size2", 2, {4, 5, 7, 8}},
                                           Corner{"Size3", 3, {4, 5, 7, 8}}, Corner{"Size4", 4, {4, 5, 7, 8}},
                                           Corner{"Size0", 0, {8}}),
                         byName);

// A 46 x 13 image on a fresh thread takes exactly one dot, at (41, 7), for
// any size from 1 on, well inside the image for sizes up to 9.
constexpr int32_t kShapeWidth = 46, kShapeHeight = 13, kShapeX = 41, kShapeY = 7;

struct Shape {
    int32_t dotSize;
    int32_t edge;
};

class SquareDotsShape : public ::testing::TestWithParam<Shape> {};

TEST_P(SquareDotsShape, IsASquareOfOddEdge) {
    const Shape s = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        const std::vector<uint32_t> source = distinctPixels(kShapeWidth * kShapeHeight);
        const std::vector<uint32_t> before = distinctPixels(source.size(), 9);
        const Oop src = vm.words(source), dst = vm.words(before);
        CallResult r = vm.call("primitivePointillize", vm.receiver(),
                               {src, dst, Vm::integer(kShapeWidth), Vm::integer(s.dotSize)});
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        const uint32_t colour = (source[kShapeX + kShapeY * kShapeWidth] & 0x00FFFFFFu) | 0x0F000000u;
        std::vector<uint32_t> expected = before;
        const int32_t half = s.edge / 2;
        for (int32_t j = kShapeY - half; j <= kShapeY + half; ++j)
            for (int32_t i = kShapeX - half; i <= kShapeX + half; ++i) expected[i + j * kShapeWidth] = colour;
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected));
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, SquareDotsShape,
                         ::testing::Values(Shape{1, 1}, Shape{2, 3}, Shape{3, 3}, Shape{4, 5}, Shape{5, 5},
                                           Shape{8, 9}, Shape{9, 9}));

// The colour keeps red, green and blue and always gets alpha 0x0F.
struct Colour {
    uint32_t source, dot;
};

class SquareDotsColour : public ::testing::TestWithParam<Colour> {};

TEST_P(SquareDotsColour, ReplacesTheAlphaByteWith0F) {
    const Colour c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        std::vector<uint32_t> source(9, 0xFFFFFFFFu);
        source[8] = c.source;
        const Oop src = vm.words(source), dst = vm.words(9);
        CallResult r = vm.call("primitivePointillize", vm.receiver(), {src, dst, Vm::integer(3), Vm::integer(1)});
        EXPECT_CLEAN(r);
        EXPECT_EQ(c.dot, vm.wordsOf(dst)[8]);
    });
}

INSTANTIATE_TEST_SUITE_P(Alphas, SquareDotsColour,
                         ::testing::Values(Colour{0xFF123456u, 0x0F123456u}, Colour{0x00ABCDEFu, 0x0FABCDEFu},
                                           Colour{0x80000000u, 0x0F000000u}, Colour{0x0FFFFFFFu, 0x0FFFFFFFu},
                                           Colour{0xF0010203u, 0x0F010203u}));

TEST(SquareDots, LargeImagePlacesTheDotsItsSequenceGives) {
    onFreshThread([] {
        BoundVm vm;
        DrawProbe probe(vm);
        constexpr int32_t kWidth = 640, kHeight = 480;
        const std::vector<uint32_t> source = distinctPixels(kWidth * kHeight);
        const Oop src = vm.words(source), dst = vm.words(source.size(), 0);
        CallResult r = vm.call("primitivePointillize", vm.receiver(),
                               {src, dst, Vm::integer(kWidth), Vm::integer(1)});
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);

        model::Random centres;
        std::vector<std::pair<int32_t, int32_t>> dots;
        model::placeDots(centres, kWidth, kHeight, 8, [&](int32_t x, int32_t y) { dots.emplace_back(x, y); });
        ASSERT_EQ(5442u, dots.size());
        EXPECT_EQ(std::make_pair(41, 227), dots[0]);
        EXPECT_EQ(std::make_pair(574, 100), dots[1]);

        // A dot of size 1 is its centre pixel alone, so the painted pixels
        // are exactly the centres outside column 0 and row 0.
        std::vector<uint32_t> expected(source.size(), 0);
        for (const auto &d : dots)
            if (d.first > 0 && d.second > 0) {
                const size_t i = d.first + size_t{640} * d.second;
                expected[i] = (source[i] & 0x00FFFFFFu) | 0x0F000000u;
            }
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected));

        model::Random model;
        for (int n = 0; n < 10884; ++n) model.next();
        EXPECT_TRUE(sequenceAt(probe, model)) << "10884 numbers drawn";
    });
}

// Whole images against the placement the sequence gives: odd sizes, dots
// that overlap (a later dot wins), dots clipped at every edge, elements
// beyond the last row, and the destination passed as its own source.
struct Picture {
    const char *name;
    int32_t width, count, dotSize;
    bool inPlace;
};

class SquareDotsPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(SquareDotsPicture, IsPaintedDotByDotInDrawOrder) {
    const Picture p = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const std::vector<uint32_t> source = distinctPixels(p.count), before = distinctPixels(p.count, 3);
        const Oop dst = vm.words(p.inPlace ? source : before);
        const Oop src = p.inPlace ? dst : vm.words(source);
        CallResult r = vm.call("primitivePointillize", vm.receiver(),
                               {src, dst, Vm::integer(p.width), Vm::integer(p.dotSize)});
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);

        model::Random model;
        std::vector<uint32_t> expected = p.inPlace ? source : before;
        const int64_t dots = paintDots(kSquareDots, p.inPlace ? expected.data() : source.data(), expected.data(),
                                       p.width, p.count / p.width, p.dotSize, 0, model);
        ASSERT_GT(dots, 1);
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected)) << dots << " dots";
        if (p.inPlace) {
            // The case only shows something if reading the source as it
            // was at entry would have painted differently.
            model::Random again;
            std::vector<uint32_t> fromEntry = source;
            paintDots(kSquareDots, source.data(), fromEntry.data(), p.width, p.count / p.width, p.dotSize, 0, again);
            EXPECT_NE(fromEntry, expected) << "no dot fell on an earlier one";
        }
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Images, SquareDotsPicture,
                         ::testing::Values(Picture{"Odd", 53, 53 * 41, 2, false},
                                           Picture{"Overlapping", 641, 641 * 479, 5, false},
                                           Picture{"ThreeRows", 101, 303, 1, false},
                                           Picture{"ThreeColumns", 3, 3 * 301, 1, false},
                                           Picture{"RaggedLastRow", 67, 67 * 45 + 13, 1, false},
                                           Picture{"BigDots", 151, 151 * 101, 6, false},
                                           Picture{"InPlace", 641, 641 * 479, 3, true},
                                           Picture{"InPlaceSmallDots", 641, 641 * 479, 2, true}),
                         byName);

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
        const std::vector<uint32_t> source = distinctPixels(kWidth * kHeight), before = distinctPixels(source.size(), 4);
        const Oop src = vm.words(source), dst = vm.words(before);
        const auto start = std::chrono::steady_clock::now();
        CallResult r = vm.call("primitivePointillize", vm.receiver(),
                               {src, dst, Vm::integer(kWidth), Vm::integer(dotSize)});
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
INSTANTIATE_TEST_SUITE_P(Sizes, SquareDotsHuge,
                         ::testing::Values((1 << 28) - 1, 1 << 28, 1 << 29, (1 << 30) - 1));

}  // namespace
}  // namespace qtp::test
