// primitiveWaterRipples1's whole frames against the model, exact to the bit:
// images too small to have an interior, byte buffers, arguments that are one
// object, and animations frame after frame.
#include <cstring>

#include "ripples_support.h"

namespace qtp::test {
namespace {

// Images with no interior (a side of 3 or less) show the source unchanged;
// their buffers still take splashes, propagation where both sides are 3,
// and the exchange.
struct Small {
    const char *name;
    int32_t width, count;
};

// A failing case prints as its name, not as the bytes of its struct.
void PrintTo(const Small &c, std::ostream *os) { *os << c.name; }

class RippleSmallImage : public ::testing::TestWithParam<Small> {};

TEST_P(RippleSmallImage, IsACopyOfTheSource) {
    const Small c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const Frame f{c.width, distinctPixels(c.count), distinctPixels(c.count, 3), distinctHeights(c.count, 50.0f),
                      distinctHeights(c.count, 70.0f, 3)};
        const Outcome got = runInHost(vm, f, 1000);
        model::Random model;
        expectSameOutcome(got, runPlain(f, 1000, model));
        EXPECT_EQ(f.src, got.dst);
        EXPECT_EQ(f.current, got.previous);
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, RippleSmallImage,
                         ::testing::Values(Small{"OneByOne", 1, 1}, Small{"OneColumn", 1, 9},
                                           Small{"TwoColumns", 2, 10}, Small{"ThreeByThree", 3, 9},
                                           Small{"ThreeRows", 11, 33}, Small{"ThreeColumns", 3, 21},
                                           Small{"TwoRows", 13, 26}),
                         byName);

// Byte buffers hold the same floats as word buffers and come out the same.
TEST(RippleFrame, ByteBuffersBehaveAsWordBuffers) {
    constexpr int32_t kWidth = 19, kCount = 19 * 13;
    const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 2), distinctHeights(kCount, 40.0f),
                  distinctHeights(kCount, 60.0f, 1)};
    Outcome words, bytes;
    std::vector<uint8_t> previousTail, currentTail;
    onFreshVm([&](BoundVm &vm, DrawProbe &) { words = runInHost(vm, f, 300); });
    onFreshVm([&](BoundVm &vm, DrawProbe &) {
        auto buffer = [&](const std::vector<uint32_t> &w) {
            std::vector<uint8_t> b(w.size() * 4 + 3, 0x5C);
            std::memcpy(b.data(), w.data(), w.size() * 4);
            return vm.bytes(b);
        };
        const Objects o{vm.words(f.src), vm.words(f.dst), buffer(f.previous), buffer(f.current)};
        CallResult r = callRipples(vm, o, kWidth, 300);
        EXPECT_CLEAN(r);
        EXPECT_FALSE(r.failed);
        bytes = {vm.wordsOf(o.dst), vm.wordsOf(o.previous), vm.wordsOf(o.current)};
        previousTail.assign(vm.data(o.previous) + kCount * 4, vm.data(o.previous) + kCount * 4 + 3);
        currentTail.assign(vm.data(o.current) + kCount * 4, vm.data(o.current) + kCount * 4 + 3);
    });
    expectSameOutcome(bytes, words);
    EXPECT_EQ(std::vector<uint8_t>(3, 0x5C), previousTail);
    EXPECT_EQ(std::vector<uint8_t>(3, 0x5C), currentTail);
    model::Random model;
    expectSameOutcome(words, runPlain(f, 300, model));
}

// One object in several roles: every step works in place in its own loop
// order, and with one buffer for both the exchange changes nothing.
struct Shared {
    const char *name;
    Sharing sharing;
};

void PrintTo(const Shared &c, std::ostream *os) { *os << c.name; }

class RippleSharedObjects : public ::testing::TestWithParam<Shared> {};

TEST_P(RippleSharedObjects, WorkInPlaceInLoopOrder) {
    const Shared c = GetParam();
    constexpr int32_t kWidth = 13, kCount = 13 * 11;
    // Pixel words that are also modest floats, since one object may be
    // both a picture and a height buffer.
    const std::vector<uint32_t> pixels = distinctHeights(kCount, 0.05f, 0.01f);
    const Frame f{kWidth, pixels, distinctHeights(kCount, 0.03f, -0.02f), distinctHeights(kCount, 0.02f),
                  distinctHeights(kCount, 0.04f, 0.01f)};
    onFreshVm([&](BoundVm &vm, DrawProbe &) {
        const Outcome got = runInHost(vm, f, 60, c.sharing);
        model::Random model;
        const Outcome expected = runPlain(f, 60, model, c.sharing);
        expectSameOutcome(got, expected);
        model::Random again;
        const Outcome separate = runPlain(f, 60, again);
        EXPECT_FALSE(separate.dst == expected.dst && separate.previous == expected.previous &&
                     separate.current == expected.current)
            << "sharing made no difference";
    });
}

INSTANTIATE_TEST_SUITE_P(Roles, RippleSharedObjects,
                         ::testing::Values(Shared{"OneBufferForBoth", Sharing::OneBuffer},
                                           Shared{"SourceIsDestination", Sharing::SourceIsDestination},
                                           Shared{"DestinationIsCurrentHeights", Sharing::DestinationIsCurrent},
                                           Shared{"AllFourOneObject", Sharing::AllFour}),
                         byName);

// Rendering in place: row 3 of a 9 x 7 image slopes down to the left under
// pixels 3 and 4, so pixel 3 takes pixel 2, and pixel 4 then takes pixel 3
// as just painted, not as it was.
TEST(RippleFrame, InPlaceRenderReadsPixelsAlreadyPainted) {
    BoundVm vm;
    constexpr int32_t kWidth = 9, kCount = 63, kRow = 3 * kWidth;
    std::vector<float> heights(kCount, 0.0f);
    heights[kRow + 4] = -0x1p-6f;  // under pixel 3's right
    heights[kRow + 5] = -0x1p-6f;  // under pixel 4's right
    const Frame f{kWidth, distinctPixels(kCount), {}, std::vector<uint32_t>(kCount, 0u), bitsOf(heights)};
    const Outcome got = runInHost(vm, f, 1, Sharing::SourceIsDestination);
    EXPECT_EQ(f.src[kRow + 2], got.dst[kRow + 3]);
    EXPECT_EQ(f.src[kRow + 2], got.dst[kRow + 4]) << "took the source as it was at entry";
}

// Several frames in a row, the buffers passed back in the same order, on
// images large enough for any faster path, with splashes and with heights
// that are not numbers.
struct Animation {
    const char *name;
    int32_t width, height, maxDrops, frames;
    bool seedNaNs;
};

void PrintTo(const Animation &c, std::ostream *os) { *os << c.name; }

class RippleAnimation : public ::testing::TestWithParam<Animation> {};

// NaNs may carry another payload; every other height is exact.
::testing::AssertionResult sameHeights(const std::vector<uint32_t> &actual, const std::vector<uint32_t> &expected) {
    std::vector<uint32_t> a = actual, e = expected;
    for (size_t i = 0; i < a.size() && i < e.size(); ++i)
        if (model::isNaNBits(a[i]) && model::isNaNBits(e[i])) a[i] = e[i];
    return sameWords(a, e);
}

TEST_P(RippleAnimation, FollowsFrameByFrame) {
    const Animation c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        const int32_t count = c.width * c.height;
        Frame f{c.width, distinctPixels(count), distinctPixels(count, 4), distinctHeights(count, 8.0f),
                distinctHeights(count, 9.0f, 2)};
        if (c.seedNaNs)
            for (int32_t i = 0; i < count; i += 97) {
                f.current[i] = i % 2 ? 0x7FC00000u : 0x7F800000u;
                f.previous[(i * 3) % count] = 0xFFC00001u;
            }
        const Objects o = place(vm, f, Sharing::None);
        model::Random model;
        std::vector<uint32_t> dst = f.dst, previous = f.previous, current = f.current;
        for (int32_t frame = 0; frame < c.frames; ++frame) {
            CallResult r = callRipples(vm, o, c.width, c.maxDrops);
            EXPECT_CLEAN(r);
            ASSERT_FALSE(r.failed);
            vm.stack.clear();
            model::rippleFrame(f.src.data(), dst.data(), previous.data(), current.data(), c.width, c.height, c.maxDrops,
                               model);
            EXPECT_TRUE(sameWords(vm.wordsOf(o.dst), dst)) << "frame " << frame;
            EXPECT_TRUE(sameHeights(vm.wordsOf(o.previous), previous)) << "frame " << frame;
            EXPECT_TRUE(sameHeights(vm.wordsOf(o.current), current)) << "frame " << frame;
        }
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Images, RippleAnimation,
                         ::testing::Values(Animation{"Odd", 67, 45, 40, 5, false},
                                           Animation{"Wide", 1031, 7, 400, 3, false},
                                           Animation{"Tall", 5, 301, 400, 3, false},
                                           Animation{"Large", 640, 480, 30000, 2, false},
                                           Animation{"WiderThanAStrip", 4099, 9, 4000, 2, false},
                                           Animation{"StripsWithNaNs", 2053, 6, 100, 2, true},
                                           Animation{"NotANumber", 131, 37, 100, 3, true}),
                         byName);

}  // namespace
}  // namespace qtp::test
