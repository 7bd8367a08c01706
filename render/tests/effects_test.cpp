// The effects end to end: the renderer's output read back independently and
// compared with what the module's primitives give when called through the
// host directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "fixtures.h"
#include "loaded_module.h"
#include "vm.h"

namespace qtp::render::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// --- the effects, against the primitives called through the host -------------

constexpr uint32_t kW = 41, kH = 29;

struct Fixture {
    std::string dir = freshFolder();
    std::vector<uint32_t> words = fixtureWords(kW, kH);
    Fixture() { writeWordsPng(dir + "/in.png", kW, kH, words); }
};

// Calls `primitive` `times` times on one destination through a VM of its
// own, on a fresh thread, exactly as the renderer should; answers the
// destination after each call.
std::vector<std::vector<uint32_t>> throughTheHost(const std::vector<uint32_t> &src, const std::vector<uint32_t> &dst,
                                                  const char *primitive, const std::vector<int32_t> &numbers, int times,
                                                  bool heights = false) {
    std::vector<std::vector<uint32_t>> after;
    onFreshThread([&] {
        LoadedModule plugin(LoadedModule::defaultPath());
        Vm vm;
        ASSERT_EQ(1, vm.bind(plugin));
        const Oop s = vm.words(src), d = vm.words(dst);
        std::vector<Oop> args{s, d};
        for (int32_t n : numbers) args.push_back(Vm::integer(n));
        if (heights)
            args.insert(args.end(),
                        {vm.floats(std::vector<float>(src.size())), vm.floats(std::vector<float>(src.size()))});
        for (int i = 0; i < times; ++i) {
            const CallResult r = vm.call(plugin, primitive, vm.pointers(0), args);
            ASSERT_FALSE(r.failed) << primitive;
            vm.stack.clear();
            after.push_back(vm.wordsOf(d));
        }
    });
    return after;
}

TEST(Effects, SquareDotsAreThePrimitivesDots) {
    Fixture f;
    const RunResult r = runRenderer({"squares", "in.png", "--dotSize", "2", "--repeat", "5", "--canvas", "picture",
                                     "--background", "none", "--keepAlpha", "--out", "sq.png"},
                                    f.dir);
    ASSERT_EQ(0, r.status) << r.err;
    const auto expected = throughTheHost(f.words, f.words, "primitivePointillize", {int32_t(kW), 2}, 5);
    ASSERT_EQ(5u, expected.size());
    EXPECT_NE(f.words, expected.back());  // dots were painted at all
    EXPECT_EQ(expected.back(), readOutput(f.dir + "/sq.png").words);
}

TEST(Effects, RoundDotsAreThePrimitivesDotsOnAWhiteCanvasAndOpaqueByDefault) {
    Fixture f;
    const RunResult r = runRenderer({"rounds", "in.png", "--radius", "3", "--spacing", "1", "--repeat", "4",
                                     "--background", "none", "--out", "ro.png"},
                                    f.dir);
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<uint32_t> white(f.words.size(), 0x00FFFFFFu);
    const auto expected = throughTheHost(f.words, white, "primitivePointillize2Params", {int32_t(kW), 3, 1}, 4);
    ASSERT_EQ(4u, expected.size());
    const Decoded d = readOutput(f.dir + "/ro.png");
    EXPECT_FALSE(d.alpha);
    EXPECT_EQ(opaque(expected.back()), d.words);

    ASSERT_EQ(0, runRenderer({"rounds", "in.png", "--radius", "3", "--spacing", "1", "--repeat", "4", "--keepAlpha",
                              "--background", "none", "--out", "ro-alpha.png"},
                             f.dir)
                     .status);
    EXPECT_EQ(expected.back(), readOutput(f.dir + "/ro-alpha.png").words);
}

// Each tile pixel is the rounded mean of the block of pixels under it.
std::vector<uint32_t> tileOf(const std::vector<uint32_t> &frame, uint32_t scale) {
    std::vector<uint32_t> tile;
    for (uint32_t ty = 0; ty < kH / scale; ++ty)
        for (uint32_t tx = 0; tx < kW / scale; ++tx) {
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t y = ty * scale; y < (ty + 1) * scale; ++y)
                    for (uint32_t x = tx * scale; x < (tx + 1) * scale; ++x) sum += frame[y * kW + x] >> (8 * c) & 0xFF;
                word |= (sum + scale * scale / 2) / (scale * scale) << (8 * c);
            }
            tile.push_back(word);
        }
    return tile;
}

std::vector<uint32_t> cut(const Decoded &d, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    std::vector<uint32_t> part;
    for (uint32_t y = top; y < top + height; ++y)
        for (uint32_t x = left; x < left + width; ++x) part.push_back(d.words[y * d.width + x]);
    return part;
}

TEST(Effects, RippleFramesAreThePrimitivesFramesWithBuffersKeptBetweenCalls) {
    Fixture f;
    const RunResult r =
        runRenderer({"ripples", "in.png", "--maxDrops", "40", "--frames", "12", "--save", "all", "--sheetEvery", "4",
                     "--sheetColumns", "2", "--sheetScale", "2", "--keepAlpha", "--background", "none", "--out", "rip"},
                    f.dir);
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<uint32_t> black(f.words.size(), 0);
    const auto expected =
        throughTheHost(f.words, black, "primitiveWaterRipples1", {int32_t(kW), 40}, 12, /*heights=*/true);
    ASSERT_EQ(12u, expected.size());
    EXPECT_NE(f.words, expected.back());  // the surface did move
    for (int frame = 1; frame <= 12; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/rip/ripples-%03d.png", frame);
        EXPECT_EQ(expected[frame - 1], readOutput(f.dir + name).words) << "frame " << frame;
    }

    // Frames 4, 8 and 12 in rows of two, each at half size, 4 pixels apart,
    // with an 11-pixel label strip under each tile.
    const Decoded sheet = readOutput(f.dir + "/rip/ripples-sheet.png");
    const uint32_t tw = kW / 2, th = kH / 2, label = 11;
    ASSERT_EQ(2 * tw + 12, sheet.width);
    ASSERT_EQ(2 * (th + label) + 12, sheet.height);
    EXPECT_EQ(tileOf(expected[3], 2), cut(sheet, 4, 4, tw, th));
    EXPECT_EQ(tileOf(expected[7], 2), cut(sheet, 8 + tw, 4, tw, th));
    EXPECT_EQ(tileOf(expected[11], 2), cut(sheet, 4, 8 + th + label, tw, th));
    // Each label has lit pixels; the strip of the empty fourth place has none.
    auto lit = [&](uint32_t left, uint32_t top) {
        const std::vector<uint32_t> strip = cut(sheet, left, top, tw, label);
        return std::count(strip.begin(), strip.end(), 0xFFDCDCDCu);
    };
    EXPECT_GT(lit(4, 4 + th), 10);
    EXPECT_GT(lit(4, 8 + 2 * th + label), 10);
    EXPECT_EQ(0, lit(8 + tw, 8 + 2 * th + label));
}

// Where an effect does not paint, the file's pixels come back exactly: the
// first ripple frame (the surface is still flat) and the first row and
// column of square dots, which the dots never reach.
TEST(Effects, PixelsNoEffectTouchesComeBackExactly) {
    Fixture f;
    ASSERT_EQ(0, runRenderer({"ripples", "in.png", "--frames", "1", "--save", "1", "--keepAlpha", "--background",
                              "none", "--out", "a"},
                             f.dir)
                     .status);
    EXPECT_EQ(f.words, readOutput(f.dir + "/a/ripples-001.png").words);
    ASSERT_EQ(0, runRenderer(
                     {"ripples", "in.png", "--frames", "1", "--save", "1", "--background", "none", "--out", "b"}, f.dir)
                     .status);
    EXPECT_EQ(opaque(f.words), readOutput(f.dir + "/b/ripples-001.png").words);

    ASSERT_EQ(0, runRenderer({"squares", "in.png", "--dotSize", "1", "--repeat", "200", "--canvas", "picture",
                              "--background", "none", "--keepAlpha", "--out", "sq.png"},
                             f.dir)
                     .status);
    const std::vector<uint32_t> sq = readOutput(f.dir + "/sq.png").words;
    size_t painted = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t in = f.words[y * kW + x], out = sq[y * kW + x];
            if (x == 0 || y == 0) {
                EXPECT_EQ(in, out) << x << "," << y;
            }
            painted += out != in;
        }
    EXPECT_GT(painted, kW * kH / 2);
}

// --- the main job and the terminal ------------------------------------------------

TEST(Demo, WritesEveryEffectAndSaysWhatItWrote) {
    const std::string dir = freshFolder();
    const RunResult r =
        runRenderer({"demo", "--size", "64x40", "--frames", "6", "--save", "3,6", "--out", "renders"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.err, IsEmpty());  // no progress line when standard error is not a terminal
    EXPECT_THAT(filesIn(dir + "/renders"),
                ElementsAre("picture.png", "ripples-003.png", "ripples-006.png", "ripples-sheet.png", "ripples.webp",
                            "rounds.png", "squares.png"));
    for (const char *name : {"picture", "squares", "rounds", "ripples-003", "ripples-006", "ripples-sheet"})
        EXPECT_THAT(r.out, HasSubstr(std::string("wrote    renders/") + name + ".png"));
    EXPECT_THAT(r.out, HasSubstr("primitivePointillize2Params, radius 4, spacing 3, 30 calls on a white canvas"));
    EXPECT_THAT(r.out, HasSubstr("7 files in "));
    EXPECT_THAT(r.out, StartsWith("module   "));
    EXPECT_THAT(r.out, HasSubstr("\npicture  built-in, 64x40\n"));
    const Decoded picture = readOutput(dir + "/renders/picture.png");
    EXPECT_FALSE(picture.alpha);
    EXPECT_EQ(64u, picture.width);
    EXPECT_EQ(40u, picture.height);
}

}  // namespace
}  // namespace qtp::render::test
