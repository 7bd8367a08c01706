// What the two dot primitives share, each case run on both: the argument
// fetch and its failures, the placement loops and their refusals, the zero
// width, the dot in the corner of a 3 x 3 image, its colour, the 640 x 480
// image's placement, dots far larger than the image and whole pictures
// painted dot by dot. The shapes of each are in square_dots_test.cpp and
// round_dots_test.cpp.
#include "effects_support.h"

namespace qtp::test {
namespace {

// One case of a table, on one of the two dot primitives.
template <typename Row>
struct OnDots {
    const DotEffect *effect;
    Row row;
};

// A failing case prints as its name, not as the bytes of its struct.
template <typename Row>
void PrintTo(const OnDots<Row> &c, std::ostream *os) {
    *os << (c.effect->round ? "round dots, " : "square dots, ") << c.row.name;
}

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

// Pushes receiver and arguments and answers the fetch the call must make.
std::vector<std::string> pushCall(BoundVm &vm, const DotEffect &effect, const std::vector<Oop> &args) {
    vm.push(vm.receiver());
    for (Oop a : args) vm.push(a);
    return fetchOps(vm, effect.fetch);
}

void expectFetchThenNothing(const CallResult &r, const std::vector<std::string> &fetch) {
    const std::vector<std::string> calls = opCalls(r);
    ASSERT_GE(calls.size(), fetch.size()) << ::testing::PrintToString(calls);
    EXPECT_EQ(fetch, std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(fetch.size())))
        << "the argument checks come first, in their order";
    expectNothingAfterFetch(r, fetch.size());
}

// Which argument of a dot call is wrong, for the fetch and failure tests.
struct DotFault {
    const char *name;
    enum Arg {
        None,
        SourceBytes,
        SourceInteger,
        DestinationPointers,
        WidthObject,
        SizeObject,
        SpacingObject,
        DestinationLonger,
        SourceLonger,
        AllWrong
    } arg;
};

std::vector<DotFault> dotFaults(bool round) {
    std::vector<DotFault> faults = {{"AllRight", DotFault::None},
                                    {"SourceOfBytes", DotFault::SourceBytes},
                                    {"SourceAnInteger", DotFault::SourceInteger},
                                    {"DestinationOfPointers", DotFault::DestinationPointers},
                                    {"WidthAnObject", DotFault::WidthObject},
                                    {"SizeAnObject", DotFault::SizeObject},
                                    {"SpacingAnObject", DotFault::SpacingObject},
                                    {"DestinationLonger", DotFault::DestinationLonger},
                                    {"SourceLonger", DotFault::SourceLonger},
                                    {"AllWrong", DotFault::AllWrong}};
    if (!round) faults.erase(faults.begin() + 6);  // square dots take no spacing
    return faults;
}

class DotsArguments : public ::testing::TestWithParam<OnDots<DotFault>> {};

// The call with that argument wrong fails with exactly the fetch it asks for
// and draws nothing; with None it succeeds with the fetch and a pop.
TEST_P(DotsArguments, AreFetchedInOrderAndAWrongOneFailsWithoutATrace) {
    const DotEffect &effect = *GetParam().effect;
    const DotFault fault = GetParam().row;
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        constexpr int32_t kWidth = 7, kCount = 35;
        const bool all = fault.arg == DotFault::AllWrong;
        const Oop src = all || fault.arg == DotFault::SourceBytes ? vm.bytes(kCount, 0x5A)
                        : fault.arg == DotFault::SourceInteger    ? Vm::integer(kCount)
                        : fault.arg == DotFault::SourceLonger     ? vm.words(distinctPixels(kCount + 1))
                                                                  : vm.words(distinctPixels(kCount));
        const Oop dst = all || fault.arg == DotFault::DestinationPointers ? vm.pointers(kCount)
                        : fault.arg == DotFault::DestinationLonger        ? vm.words(kCount + 1)
                                                                          : vm.words(kCount);
        std::vector<Oop> args = effect.arguments(src, dst, kWidth, 1, 1);
        if (all || fault.arg == DotFault::WidthObject) args[2] = vm.words(1, kWidth);
        if (all || fault.arg == DotFault::SizeObject) args[3] = vm.words(1, 1);
        if ((all || fault.arg == DotFault::SpacingObject) && effect.round) args[4] = vm.bytes(1, 1);

        const std::vector<std::string> fetch = pushCall(vm, effect, args);
        const std::vector<Oop> frame = vm.stack;
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), effect.primitive);

        model::Random model;
        if (fault.arg != DotFault::None) {
            expectFailedUntouched(vm, r, before);
            EXPECT_EQ(fetch, opCalls(r));
        } else {
            EXPECT_CLEAN(r);
            EXPECT_FALSE(r.failed);
            std::vector<std::string> expected = fetch;
            expected.push_back("pop(" + std::to_string(effect.argc) + ")");
            EXPECT_EQ(expected, opCalls(r));
            EXPECT_EQ(std::vector<Oop>(frame.begin(), frame.end() - effect.argc), vm.stack);
            model.next(), model.next();  // the one dot of a 7 x 5 image at stride 8
        }
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, DotsArguments, ::testing::ValuesIn(onBoth(dotFaults(false), dotFaults(true))), byName);

// A dot placement case: image size, the argument that sets the stride, and
// whether the call must fail because its loops could never end.
struct PlacementCase {
    const char *name;
    int32_t width;
    int32_t count;
    int32_t spacing;
    bool fails;
};

std::vector<PlacementCase> placementCases() {
    constexpr int32_t kMaxDraw = static_cast<int32_t>(model::kDrawLimit);
    return {
        // Fewer than three rows: only stepping moves the outer counter.
        {"TwoRowsNoStride", 5, 10, 0, true},
        {"TwoRowsBackwards", 5, 10, -1, true},
        {"NoRowsNoStride", 5, 4, 0, true},
        {"TwoRowsForwards", 5, 10, 1, false},
        {"NoRowsForwards", 9, 5, 1, false},
        // Fewer than three columns: the outer loop never starts.
        {"TwoColumnsNoStride", 2, 10, 0, false},
        {"TwoColumnsBackwards", 2, 10, -1, false},
        {"NegativeWidthNoStride", -5, 10, 0, false},
        {"NegativeWidthBackwards", -3, 10, -1, false},
        // A backward stride never reaches a loop's end. With no stride a
        // loop ends only on a draw of its very last value, and no draw
        // exceeds 32767.
        {"Backwards", 3, 9, -1, true},
        {"FarBackwards", 7, 35, -(1 << 30), true},
        {"NoStrideSmallest", 3, 9, 0, false},
        {"NoStrideOdd", 11, 77, 0, false},
        {"NoStrideWidest", kMaxDraw, 3 * kMaxDraw, 0, false},
        {"NoStrideTooWide", kMaxDraw + 1, 3 * (kMaxDraw + 1), 0, true},
        {"NoStrideTallest", 3, 3 * kMaxDraw, 0, false},
        {"NoStrideTooTall", 3, 3 * (kMaxDraw + 1), 0, true},
        // Forwards: the last draw plus the stride must be able to pass
        // width - 2 and height - 2.
        {"StrideEightWidest", kMaxDraw + 8, 3 * (kMaxDraw + 8), 1, false},
        {"StrideEightTooWide", kMaxDraw + 9, 3 * (kMaxDraw + 9), 1, true},
        {"StrideEightTallest", 3, 3 * (kMaxDraw + 8), 1, false},
        {"StrideEightTooTall", 3, 3 * (kMaxDraw + 9), 1, true},
        {"LongStrideWidest", 40000, 120000, 904, false},
        {"LongStrideTooWide", 40000, 120000, 903, true},
    };
}

class DotsPlacement : public ::testing::TestWithParam<OnDots<PlacementCase>> {};

TEST_P(DotsPlacement, DrawsWhatItsLoopsDrawOrFailsWhenTheyCouldNeverEnd) {
    const DotEffect &effect = *GetParam().effect;
    const PlacementCase c = GetParam().row;
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const std::vector<uint32_t> source = distinctPixels(static_cast<size_t>(c.count));
        const Oop src = vm.words(source), dst = vm.words(source.size(), 0);
        // The square dot's size is also its spacing; a round dot of radius 1
        // is one pixel.
        const int32_t size = effect.round ? 1 : c.spacing;
        const std::vector<std::string> fetch =
            pushCall(vm, effect, effect.arguments(src, dst, c.width, size, c.spacing));
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), effect.primitive);
        model::Random model;
        if (c.fails) {
            expectFailedUntouched(vm, r, before);
            expectFetchThenNothing(r, fetch);
        } else {
            EXPECT_CLEAN(r);
            ASSERT_FALSE(r.failed);
            std::vector<std::string> expectedOps = fetch;
            expectedOps.push_back("pop(" + std::to_string(effect.argc) + ")");
            EXPECT_EQ(expectedOps, opCalls(r));
            EXPECT_THAT(vm.stack, ::testing::ElementsAre(vm.receiver()));
            std::vector<uint32_t> expected(source.size(), 0);
            const int64_t dots = paintDots(effect, source.data(), expected.data(), c.width,
                                           c.width ? c.count / c.width : 0, size, c.spacing, model);
            ASSERT_GE(dots, 0) << "the test's own placement did not end";
            EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected)) << dots << " dots";
        }
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Images, DotsPlacement, ::testing::ValuesIn(onBoth(placementCases())), byName);

class DotsZeroWidth : public ::testing::TestWithParam<const DotEffect *> {};

TEST_P(DotsZeroWidth, FailsWhateverTheElementCount) {
    const DotEffect &effect = *GetParam();
    for (int32_t count : {0, 9, 35}) {
        onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
            const Oop src = vm.words(distinctPixels(static_cast<size_t>(count))), dst = vm.words(count, 0);
            const std::vector<std::string> fetch = pushCall(vm, effect, effect.arguments(src, dst, 0, 1, 1));
            const Vm::Snapshot before = vm.snapshot();
            CallResult r = vm.callOnStack(plugin(), effect.primitive);
            expectFailedUntouched(vm, r, before);
            expectFetchThenNothing(r, fetch);
            model::Random model;
            EXPECT_TRUE(sequenceAt(probe, model));
        });
    }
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
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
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

// Dots far larger than the image: a huge dot size is a huge positive stride,
// and with a spacing of 8192 or more the image takes one dot, at (41, 18467
// % height) on a fresh thread, clipped to the image from column 1 and row 1
// on. For square dots 8 x size passes 2^31 at 2^28 and wraps to 0 and to -8
// in 32 bits at 2^29 and 2^30 - 1, and the drawn centre plus the stride
// passes 2^31 from 2^28 - 1. Round radii past 46340, where one term of the
// squared offset no longer fits 32 bits, stay exact: on a 46500 x 3 image
// rows 1 and 2 are painted up to the last column closer than the radius.
// The cost is the image's area however big the dot (timed by the benchmarks).
struct Huge {
    const char *name;
    int32_t width, height, size, spacing, lastColumn;
};

class DotsHuge : public ::testing::TestWithParam<OnDots<Huge>> {};

TEST_P(DotsHuge, PaintOneDotClippedToTheImage) {
    const DotEffect &effect = *GetParam().effect;
    const Huge h = GetParam().row;
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const std::vector<uint32_t> source = distinctPixels(size_t(h.width) * h.height),
                                    before = distinctPixels(source.size(), 4);
        const Oop src = vm.words(source), dst = vm.words(before);
        CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, h.width, h.size, h.spacing));
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);

        model::Random model;
        const int32_t x = model.next() % h.width, y = model.next() % h.height;
        const uint32_t colour = effect.colour(source[x + size_t(y) * h.width]);
        std::vector<uint32_t> expected = before;
        for (int32_t j = 1; j < h.height; ++j)
            for (int32_t i = 1; i <= h.lastColumn; ++i) expected[i + size_t(j) * h.width] = colour;
        EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected));
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, DotsHuge,
                         ::testing::ValuesIn(onBoth<Huge>({{"Size2To28Minus1", 53, 41, (1 << 28) - 1, 0, 52},
                                                           {"Size2To28", 53, 41, 1 << 28, 0, 52},
                                                           {"Size2To29", 53, 41, 1 << 29, 0, 52},
                                                           {"Size2To30Minus1", 53, 41, (1 << 30) - 1, 0, 52}},
                                                          {{"Radius46340", 46500, 3, 46340, 8192, 41 + 46339},
                                                           {"Radius46341", 46500, 3, 46341, 8192, 41 + 46340},
                                                           {"Radius46342", 46500, 3, 46342, 8192, 41 + 46341},
                                                           {"Radius50000", 46500, 3, 50000, 8192, 46499},
                                                           {"LargestRadius", 46500, 3, (1 << 30) - 1, 8192, 46499},
                                                           {"LargestRadiusSmallImage", 53, 41, (1 << 30) - 1, 1 << 29,
                                                            52}})),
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
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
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
    onFreshVm([&](BoundVm &vm, DrawProbe &) {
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
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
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
