// What the two dot primitives share, each case run on both: the argument
// fetch and its failures, the placement loops and their refusals, the zero
// width, the dot in the corner of a 3 x 3 image, its colour, the 640 x 480
// image's placement and whole pictures painted dot by dot. The shapes and colours of each are in square_dots_test.cpp
// and round_dots_test.cpp.
#include "effects_support.h"

namespace qtp::test {
namespace {

// One case of a table, on one of the two dot primitives.
template <typename Row>
struct OnDots {
    const DotEffect *effect;
    Row row;
};

template <typename Row>
std::vector<OnDots<Row>> onBoth(const std::vector<Row> &square, const std::vector<Row> &round) {
    std::vector<OnDots<Row>> cases;
    for (const Row &r : square) cases.push_back({&kSquareDots, r});
    for (const Row &r : round) cases.push_back({&kRoundDots, r});
    return cases;
}

template <typename Row>
std::vector<OnDots<Row>> onBoth(const std::vector<Row> &rows) {
    return onBoth(rows, rows);
}

auto byName = [](const auto &info) {
    return std::string(info.param.effect->round ? "Round_" : "Square_") + info.param.row.name;
};

class DotsArguments : public ::testing::TestWithParam<OnDots<DotFault>> {};

TEST_P(DotsArguments, AreFetchedInOrderAndAWrongOneFailsWithoutATrace) {
    checkDotFault(*GetParam().effect, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Faults, DotsArguments, ::testing::ValuesIn(onBoth(dotFaults(false), dotFaults(true))), byName);

class DotsPlacement : public ::testing::TestWithParam<OnDots<PlacementCase>> {};

TEST_P(DotsPlacement, DrawsWhatItsLoopsDrawOrFailsWhenTheyCouldNeverEnd) {
    checkPlacement(*GetParam().effect, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Images, DotsPlacement, ::testing::ValuesIn(onBoth(placementCases())), byName);

class DotsZeroWidth : public ::testing::TestWithParam<const DotEffect *> {};

TEST_P(DotsZeroWidth, FailsWhateverTheElementCount) {
    for (int32_t count : {0, 9, 35}) checkZeroWidth(*GetParam(), count);
}

INSTANTIATE_TEST_SUITE_P(Effects, DotsZeroWidth, ::testing::Values(&kSquareDots, &kRoundDots),
                         [](const auto &info) { return std::string(info.param->round ? "Round" : "Square"); });

// A 3 x 3 image on a fresh thread: the first draws, 41 and 18467, put the
// only dot at (2, 2), and only the part of it inside the image is painted.
// `size` is the dot size of square dots and the radius of round ones.
struct Corner {
    const char *name;
    int32_t size;
    std::vector<size_t> painted;
};

class DotsCorner : public ::testing::TestWithParam<OnDots<Corner>> {};

TEST_P(DotsCorner, PaintsOnlyTheDotsPixelsInsideTheImage) {
    const DotEffect &effect = *GetParam().effect;
    const Corner c = GetParam().row;
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const std::vector<uint32_t> source = distinctPixels(9), before = distinctPixels(9, 5);
        const Oop src = vm.words(source), dst = vm.words(before);
        CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, 3, c.size, 1));
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        std::vector<uint32_t> expected = before;
        for (size_t i : c.painted) expected[i] = effect.colour(source[8]);
        EXPECT_EQ(expected, vm.wordsOf(dst));
        model::Random model;
        model.next(), model.next();
        EXPECT_TRUE(sequenceAt(probe, model)) << "two numbers drawn, so the next is 6334";
    });
}

INSTANTIATE_TEST_SUITE_P(FreshThread, DotsCorner,
                         ::testing::ValuesIn(onBoth<Corner>({{"Size1", 1, {8}},
                                                             {"Size2", 2, {4, 5, 7, 8}},
                                                             {"Size3", 3, {4, 5, 7, 8}},
                                                             {"Size4", 4, {4, 5, 7, 8}},
                                                             {"Size0", 0, {8}}},
                                                            {{"Radius1", 1, {8}},
                                                             {"Radius2", 2, {4, 5, 7, 8}},
                                                             {"Radius3", 3, {4, 5, 7, 8}},
                                                             {"Radius0", 0, {}}})),
                         byName);

// Whole images against the placement the sequence gives: odd sizes, dots
// that overlap (a later dot wins), dots clipped at every edge, elements
// beyond the last row, and the destination passed as its own source. Round
// dots also take radius and spacing apart.
struct Picture {
    const char *name;
    int32_t width, count, size, spacing;
    bool inPlace;
};

class DotsPicture : public ::testing::TestWithParam<OnDots<Picture>> {};

TEST_P(DotsPicture, IsPaintedDotByDotInDrawOrder) {
    const DotEffect &effect = *GetParam().effect;
    const Picture p = GetParam().row;
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const std::vector<uint32_t> source = distinctPixels(p.count), before = distinctPixels(p.count, 3);
        const Oop dst = vm.words(p.inPlace ? source : before);
        const Oop src = p.inPlace ? dst : vm.words(source);
        CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, p.width, p.size, p.spacing));
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);

        model::Random model;
        std::vector<uint32_t> expected = p.inPlace ? source : before;
        const int32_t height = p.count / p.width;
        const int64_t dots = paintDots(effect, p.inPlace ? expected.data() : source.data(), expected.data(), p.width,
                                       height, p.size, p.spacing, model);
        ASSERT_GT(dots, 1);
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected)) << dots << " dots";
        if (p.inPlace) {
            // The case only shows something if reading the source as it
            // was at entry would have painted differently.
            model::Random again;
            std::vector<uint32_t> fromEntry = source;
            paintDots(effect, source.data(), fromEntry.data(), p.width, height, p.size, p.spacing, again);
            EXPECT_NE(fromEntry, expected) << "no dot fell on an earlier one";
        }
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Images, DotsPicture,
                         ::testing::ValuesIn(onBoth<Picture>({{"Odd", 53, 53 * 41, 2, 0, false},
                                                              {"Overlapping", 641, 641 * 479, 5, 0, false},
                                                              {"ThreeRows", 101, 303, 1, 0, false},
                                                              {"ThreeColumns", 3, 3 * 301, 1, 0, false},
                                                              {"RaggedLastRow", 67, 67 * 45 + 13, 1, 0, false},
                                                              {"BigDots", 151, 151 * 101, 6, 0, false},
                                                              {"InPlace", 641, 641 * 479, 3, 0, true},
                                                              {"InPlaceSmallDots", 641, 641 * 479, 2, 0, true}},
                                                             {{"Odd", 53, 53 * 41, 4, 1, false},
                                                              {"BigDotsCloseTogether", 37, 37 * 23, 7, 1, false},
                                                              {"SmallDotsFarApart", 97, 97 * 61, 2, 3, false},
                                                              {"NoSpacing", 13, 13 * 11, 2, 0, false},
                                                              {"ThreeRows", 101, 303, 3, 1, false},
                                                              {"RaggedLastRow", 17, 17 * 9 + 5, 5, 1, false},
                                                              {"InPlace", 641, 641 * 479, 4, 1, true},
                                                              {"InPlaceNoSpacing", 7, 7 * 5, 2, 0, true}})),
                         byName);

// The colour comes from the source pixel under the centre, the one dot of a
// 3 x 3 image at (2, 2): square dots keep red, green and blue and always get
// alpha 0x0F; round dots set alpha bits 24 to 30 and keep the rest.
struct Colour {
    const char *name;
    uint32_t source, dot;
};

class DotsColour : public ::testing::TestWithParam<OnDots<Colour>> {};

TEST_P(DotsColour, IsTheCentresSourcePixelWithItsAlphaRule) {
    const DotEffect &effect = *GetParam().effect;
    const Colour c = GetParam().row;
    onFreshThread([&] {
        BoundVm vm;
        std::vector<uint32_t> source(9, 0x5A5A5A5Au);
        source[8] = c.source;
        const Oop src = vm.words(source), dst = vm.words(9);
        CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, 3, 1, 1));
        EXPECT_CLEAN(r);
        EXPECT_EQ(c.dot, vm.wordsOf(dst)[8]);
    });
}

INSTANTIATE_TEST_SUITE_P(Alphas, DotsColour,
                         ::testing::ValuesIn(onBoth<Colour>({{"AlphaFF", 0xFF123456u, 0x0F123456u},
                                                             {"Alpha00", 0x00ABCDEFu, 0x0FABCDEFu},
                                                             {"Alpha80Black", 0x80000000u, 0x0F000000u},
                                                             {"Alpha0F", 0x0FFFFFFFu, 0x0FFFFFFFu},
                                                             {"AlphaF0", 0xF0010203u, 0x0F010203u}},
                                                            {{"Alpha00", 0x00123456u, 0x7F123456u},
                                                             {"Alpha80", 0x80ABCDEFu, 0xFFABCDEFu},
                                                             {"AlphaFFBlack", 0xFF000000u, 0xFF000000u},
                                                             {"Alpha7F", 0x7F010203u, 0x7F010203u},
                                                             {"Alpha01", 0x01FFFFFFu, 0x7FFFFFFFu}})),
                         byName);

// The 640 x 480 image at stride 8 (dot size 1, or spacing 1) on a fresh
// thread: 5442 dots whatever their size, the first at (41, 227) and the
// second at (574, 100), 10884 numbers drawn.
struct Large {
    const char *name;
    int32_t size;
};

class DotsLarge : public ::testing::TestWithParam<OnDots<Large>> {};

TEST_P(DotsLarge, PlacesTheDotsItsSequenceGives) {
    const DotEffect &effect = *GetParam().effect;
    const int32_t size = GetParam().row.size;
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        constexpr int32_t kWidth = 640, kHeight = 480;
        const std::vector<uint32_t> source = distinctPixels(kWidth * kHeight);
        const Oop src = vm.words(source), dst = vm.words(source.size(), 0);
        CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, kWidth, size, 1));
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);

        model::Random centres;
        std::vector<std::pair<int32_t, int32_t>> dots;
        model::placeDots(centres, kWidth, kHeight, 8, [&](int32_t x, int32_t y) { dots.emplace_back(x, y); });
        ASSERT_EQ(5442u, dots.size());
        EXPECT_EQ(std::make_pair(41, 227), dots[0]);
        EXPECT_EQ(std::make_pair(574, 100), dots[1]);

        model::Random model;
        std::vector<uint32_t> expected(source.size(), 0);
        EXPECT_EQ(5442, paintDots(effect, source.data(), expected.data(), kWidth, kHeight, size, 1, model));
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected));
        if (size == 1) {
            // A dot of size or radius 1 is its centre pixel alone, so the
            // painted pixels are exactly the centres outside column 0 and
            // row 0.
            std::vector<uint32_t> centresOnly(source.size(), 0);
            for (const auto &d : dots)
                if (d.first > 0 && d.second > 0) {
                    const size_t i = d.first + size_t{kWidth} * d.second;
                    centresOnly[i] = effect.colour(source[i]);
                }
            EXPECT_TRUE(sameWords(vm.wordsOf(dst), centresOnly));
        }
        if (effect.round && size <= 0) {
            EXPECT_EQ(std::vector<uint32_t>(source.size(), 0), vm.wordsOf(dst));
        }
        EXPECT_TRUE(sequenceAt(probe, model)) << "10884 numbers drawn";
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, DotsLarge,
                         ::testing::ValuesIn(onBoth<Large>(
                             {{"Size1", 1}}, {{"Radius0", 0}, {"Radius1", 1}, {"Radius3", 3}, {"Radius6", 6}})),
                         byName);

}  // namespace
}  // namespace qtp::test
