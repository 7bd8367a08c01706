// End to end: the built qtp-render run on PNG fixtures and on its built-in
// picture, its output read back independently and compared with what the
// module's primitives give when called through the host directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "fixtures.h"
#include "loaded_module.h"
#include "png_write.h"
#include "vm.h"

namespace qtp::render::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A picture of unrelated colours and alpha bytes from 0x00 to 0xFF, so that
// any pixel taken from the wrong place, or any channel mixed up, shows.
std::vector<uint32_t> fixtureWords(uint32_t width, uint32_t height) {
    // The generator starts from a fixed seed, so a given size gives the same picture in each call
    // and each run, and a test can rebuild its input instead of keeping it.
    std::vector<uint32_t> w(size_t(width) * height);
    uint32_t s = 0x9E3779B9u;
    for (uint32_t &p : w) {
        // A 32-bit xorshift step. It maps zero to zero and no other value to zero, so the state
        // must start non-zero or the whole picture would be black.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        p = s;
    }
    // These three writes need a picture of at least three pixels. The first has alpha 0 over a
    // colour that is not black, so a step that drops the colour under transparent pixels shows up
    // as a difference.
    w[0] = 0x00123456u;  // the extremes of alpha are certainly there
    w[1] = 0xFF654321u;
    w[2] = 0x80ABCDEFu;
    return w;
}

// --- decoding: every kind of PNG to pixel words ------------------------------

// A sample scaled to 8 bits the way the renderer promises: low depths by
// replicating their bits, 16 bits by keeping the high byte.
uint32_t to8(uint32_t v, int depth) {
    // Taken apart from the formula below, which would scale 16 bits by dividing by 65535 and could
    // differ from the high byte: 0x00FF gives 0 here, while rounding it would give 1.
    if (depth == 16) return v >> 8;
    // 255 divides exactly by 1, 3, 15 and 255, the top values at depths 1, 2, 4 and 8, so the
    // result equals repeating the bits. At depth 4 the sample 5 becomes 5 * 255 / 15 = 85, which
    // is 0x55; at depth 2 the sample 2 becomes 170, which is 0xAA.
    return v * 255 / ((1u << depth) - 1);
}

// One parameter of the Decoding suite. The name becomes part of the test's name, so it has to be
// unique and made of letters and digits.
struct Kind {
    const char *name;
    int colorType, bitDepth;
    bool interlaced;
    bool transparency;  // a tRNS chunk
};

std::string kindName(const ::testing::TestParamInfo<Kind> &info) { return info.param.name; }
// GoogleTest finds this overload by the argument's type and uses it in failure messages, where it
// would otherwise print the struct as raw bytes.
void PrintTo(const Kind &k, std::ostream *os) { *os << k.name; }

class Decoding : public ::testing::TestWithParam<Kind> {};

// Makes random samples for the kind of file asked for, works out the expected words from those
// samples without using the renderer's decoder, then writes the file, has the renderer copy it to
// a PNG and compares all 35 words exactly.
TEST_P(Decoding, PictureIsTheFileAsPixelWords) {
    const Kind k = GetParam();
    PngSpec spec;
    spec.colorType = k.colorType;
    spec.bitDepth = k.bitDepth;
    spec.interlaced = k.interlaced;
    spec.width = 7;  // odd sizes leave partial bytes and short interlace passes
    spec.height = 5;
    const int channels = channelsOf(k.colorType);
    // The largest sample the depth can hold: 1 at depth 1, 65535 at depth 16. The shift is done in
    // 32 bits, so depth 16 does not overflow.
    const uint32_t top = (1u << k.bitDepth) - 1;
    uint32_t s = 12345;
    for (size_t i = 0; i < size_t(spec.width) * spec.height * channels; ++i) {
        // A linear congruential step modulo 2 to the 32. Its lowest bits repeat after very few
        // steps, which is why the line below drops eight of them before reducing the value to the
        // range 0 to top.
        s = s * 1103515245u + 12345u;
        spec.samples.push_back(uint16_t((s >> 8) % (top + 1)));
    }
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
        // The palette gets top + 1 entries, so each random sample is a valid index. The mask keeps
        // an entry to 24 bits of colour, as its alpha is held in a separate list.
        for (uint32_t e = 0; e <= top; ++e) spec.palette.push_back((e * 0x3F1A2Bu + 0x102030u) & 0xFFFFFFu);
        // The alpha list is left shorter than the palette where the depth allows it: 3 alphas for
        // the 4 entries of depth 2, 9 for 16, 129 for 256. The entries past its end have to come
        // out opaque. Alphas wrap at 256, so entry 7 gets 259 - 256 = 3.
        if (k.transparency)
            for (uint32_t e = 0; e < (top + 1) / 2 + 1 && e <= top; ++e) spec.paletteAlpha.push_back(uint8_t(e * 37));
    } else if (k.transparency && k.colorType == PNG_COLOR_TYPE_GRAY) {
        // Taking the transparent value from the first sample makes sure that at least one pixel of
        // the picture matches it.
        spec.transparentGrey = spec.samples[0];
    } else if (k.transparency) {
        // The first pixel's three channels, so here too at least one pixel is certain to turn
        // transparent.
        for (int c = 0; c < 3; ++c) spec.transparentRgb[c] = spec.samples[c];
    }

    std::vector<uint32_t> expected;
    for (size_t p = 0; p < size_t(spec.width) * spec.height; ++p) {
        // Samples are interleaved, so pixel p starts at p * channels. For RGBA, pixel 2 has its
        // red at index 8 and its alpha at index 11.
        const uint16_t *v = &spec.samples[p * channels];
        uint32_t r, g, b, a = 255;
        switch (k.colorType) {
        case PNG_COLOR_TYPE_PALETTE: {
            const uint32_t c = spec.palette[v[0]];
            r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            // An index past the end of the alpha list keeps the 255 set above, which is what PNG
            // lays down for a short tRNS chunk.
            if (v[0] < spec.paletteAlpha.size()) a = spec.paletteAlpha[v[0]];
            break;
        }
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            r = g = b = to8(v[0], k.bitDepth);
            if (channels == 2) a = to8(v[1], k.bitDepth);
            // The comparison uses the sample as stored, before scaling, because a tRNS chunk gives
            // its value in the file's own bit depth. The match overrides the alpha but leaves the
            // grey value in place.
            if (int(v[0]) == spec.transparentGrey) a = 0;
            break;
        default:
            r = to8(v[0], k.bitDepth), g = to8(v[1], k.bitDepth), b = to8(v[2], k.bitDepth);
            if (channels == 4) a = to8(v[3], k.bitDepth);
            // A pixel is transparent when its three channels match together; one or two equal
            // channels leave it as it was.
            if (int(v[0]) == spec.transparentRgb[0] && int(v[1]) == spec.transparentRgb[1] &&
                int(v[2]) == spec.transparentRgb[2])
                a = 0;
        }
        // The shifts bind tighter than the ors, so this packs alpha, red, green and blue from the
        // high byte down, the layout that the decoded output is compared in.
        expected.push_back(a << 24 | r << 16 | g << 8 | b);
    }

    const std::string dir = freshFolder();
    writePng(dir + "/in.png", spec);
    // Both options are needed for an exact comparison of alpha: the expected words keep partly and
    // fully transparent pixels, with nothing painted behind them.
    const RunResult r =
        runRenderer({"picture", "in.png", "--background", "none", "--keepAlpha", "--out", "out.png"}, dir);
    // A failed run stops the test here and prints the renderer's own error, rather than going on
    // to read an output file that may not exist.
    ASSERT_EQ(0, r.status) << r.err;
    const Decoded d = readOutput(dir + "/out.png");
    EXPECT_EQ(7u, d.width);
    EXPECT_EQ(5u, d.height);
    EXPECT_EQ(expected, d.words);
}

// Together these cover each pairing of colour type and bit depth that PNG allows. Interlacing and
// tRNS chunks are spread over some of them, not crossed with them all, and Palette4Interlaced has
// both at once.
INSTANTIATE_TEST_SUITE_P(EveryColourTypeAndDepth, Decoding,
                         ::testing::Values(Kind{"Grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                                           Kind{"Grey2Interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false},
                                           Kind{"Grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
                                           Kind{"Grey8Transparent", PNG_COLOR_TYPE_GRAY, 8, false, true},
                                           Kind{"Grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                                           Kind{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                                           Kind{"GreyAlpha16Interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
                                           Kind{"Rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                                           Kind{"Rgb8Transparent", PNG_COLOR_TYPE_RGB, 8, false, true},
                                           Kind{"Rgb16Interlaced", PNG_COLOR_TYPE_RGB, 16, true, false},
                                           Kind{"Rgba8Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
                                           Kind{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
                                           Kind{"Palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
                                           Kind{"Palette2Transparent", PNG_COLOR_TYPE_PALETTE, 2, false, true},
                                           Kind{"Palette4Interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true},
                                           Kind{"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, false, true}),
                         kindName);

// --- decoding: JPEG, turned as its EXIF orientation says ------------------------

// Four flat quadrants, each of 16x8 pixels so that JPEG keeps them clean:
// the stored picture's top left, top right, bottom left and bottom right.
constexpr uint32_t kQuadrant[4] = {0xFFD02010u, 0xFF20C040u, 0xFF3040D0u, 0xFFF0F0F0u};
// The values index kQuadrant, so the order here and the order of the colours there must change
// together.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// The two comparisons give 0 or 1 and form the index: in a 32x16 picture, pixel (20, 3) is in the
// upper and right halves, so it gets 0 * 2 + 1 = 1, the top right colour.
std::vector<uint32_t> quadrants(uint32_t w, uint32_t h) {
    std::vector<uint32_t> words(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) words[size_t(y) * w + x] = kQuadrant[(y >= h / 2) * 2 + (x >= w / 2)];
    return words;
}

// Compares blue, green and red and leaves out the alpha byte, as the loop stops at bit 24. The
// channels are turned to int before subtracting, since an unsigned difference would wrap when b is
// the larger.
bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 24; c += 8)
        if (std::abs(int(a >> c & 0xFF) - int(b >> c & 0xFF)) > tolerance) return false;
    return true;
}

// One parameter of the JpegDecoding suite: how to encode the quadrants, and where they must appear
// in the renderer's output.
struct JpegCase {
    const char *name;
    JpegSpec spec;
    // Which stored quadrant each shown corner has: top left, top right, bottom left.
    Corner shown[3];
    bool turned;  // shown 16 wide and 32 high
};
void PrintTo(const JpegCase &c, std::ostream *os) { *os << c.name; }

class JpegDecoding : public ::testing::TestWithParam<JpegCase> {};

// Encodes a 32x16 picture of four colours, has the renderer turn it into a PNG, and checks the
// output's size and three of its corners. The corners carry different colours, so they tell which
// mirroring or turn was applied.
TEST_P(JpegDecoding, PictureIsTheFileAsViewersShowIt) {
    const JpegCase &c = GetParam();
    const std::string dir = freshFolder();
    std::vector<uint32_t> words = quadrants(32, 16);
    // A copy, which the code below reads to decide both how the samples are prepared and which
    // colours to expect.
    JpegSpec spec = c.spec;
    if (spec.kind == JpegSpec::Cmyk) {
        // Adobe's inverted samples: the colour's channels with no black ink
        // (alpha byte 0xFF) on the left, half black ink on the right, which
        // shows them at half their value.
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 16; x < 32; ++x) words[y * 32 + x] = (words[y * 32 + x] & 0xFFFFFFu) | 0x80000000u;
    }
    writeBytes(dir + "/in.jpg", jpegBytes(32, 16, words, spec));
    const RunResult r = runRenderer({"picture", "in.jpg", "-o", "out.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    const Decoded out = readOutput(dir + "/out.png");
    // Orientations 5 to 8 swap the sides. The sizes are asserted, not just expected, because the
    // corner positions below are worked out from them.
    ASSERT_EQ(c.turned ? 16u : 32u, out.width);
    ASSERT_EQ(c.turned ? 32u : 16u, out.height);
    // Gives the colour a stored quadrant should have in the output, after the changes that a grey
    // or CMYK file makes to it.
    auto expected = [&](Corner corner) {
        uint32_t v = kQuadrant[corner];
        // A grey file is expected to carry the red channel. Multiplying by 0x010101 copies that
        // byte to the three colour channels, so 0xFFD02010 becomes 0xFFD0D0D0.
        if (spec.kind == JpegSpec::Grey) v = 0xFF000000u | (v >> 16 & 0xFF) * 0x010101u;
        // Only the right half was stored with half black ink, and the corner names a stored
        // quadrant, so these two are scaled by 128 / 255. Adding 127 rounds to the nearest: 0xF0
        // gives (240 * 128 + 127) / 255 = 120, which is 0x78.
        if (spec.kind == JpegSpec::Cmyk && (corner == TopRight || corner == BottomRight))
            v = 0xFF000000u | ((v >> 16 & 0xFF) * 128 + 127) / 255 << 16 | ((v >> 8 & 0xFF) * 128 + 127) / 255 << 8 |
                ((v & 0xFF) * 128 + 127) / 255;
        return v;
    };
    const uint32_t w = out.width, h = out.height;
    // The samples lie one pixel in from the top left, top right and bottom left corners, in the
    // order of the shown array, and well away from the borders between quadrants, where JPEG blurs
    // the colours.
    const uint32_t seen[3] = {out.words[1 * w + 1], out.words[1 * w + w - 2], out.words[(h - 2) * w + 1]};
    // JPEG is lossy, so each channel may be off by up to 6 levels. The quadrant colours differ by
    // far more than that, so a wrong corner cannot pass as the right one.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(seen[i], expected(c.shown[i]), 6))
            << "corner " << i << ": " << std::hex << seen[i] << " for " << expected(c.shown[i]);
}

// Changes just the EXIF fields and leaves the rest of the spec at its defaults, so such a case
// differs from the plain colour one by its orientation alone.
JpegSpec orientation(int o, bool bigEndian = false) {
    JpegSpec s;
    s.orientation = o;
    s.bigEndianExif = bigEndian;
    return s;
}
// Sets the colour kind and the scan type, with the EXIF fields left at their defaults.
JpegSpec kind(JpegSpec::Kind k, bool progressive = false) {
    JpegSpec s;
    s.kind = k;
    s.progressive = progressive;
    return s;
}

// The three corners read as what is shown at top left, top right and bottom left. Orientation 6 is
// a quarter turn clockwise: the stored bottom left moves to the top left, the stored top left to
// the top right, and the stored bottom right to the bottom left. EXIF defines the values 1 to 8,
// so 9 must leave the picture as stored.
INSTANTIATE_TEST_SUITE_P(
    KindsAndOrientations, JpegDecoding,
    ::testing::Values(
        JpegCase{"Colour", {}, {TopLeft, TopRight, BottomLeft}, false},
        JpegCase{"Progressive", kind(JpegSpec::Colour, true), {TopLeft, TopRight, BottomLeft}, false},
        JpegCase{"Grey", kind(JpegSpec::Grey), {TopLeft, TopRight, BottomLeft}, false},
        JpegCase{"GreyProgressive", kind(JpegSpec::Grey, true), {TopLeft, TopRight, BottomLeft}, false},
        JpegCase{"AdobeCmyk", kind(JpegSpec::Cmyk), {TopLeft, TopRight, BottomLeft}, false},
        JpegCase{"Orientation1", orientation(1), {TopLeft, TopRight, BottomLeft}, false},
        JpegCase{"Orientation2Mirrored", orientation(2), {TopRight, TopLeft, BottomRight}, false},
        JpegCase{"Orientation3HalfTurn", orientation(3), {BottomRight, BottomLeft, TopRight}, false},
        JpegCase{"Orientation4Flipped", orientation(4), {BottomLeft, BottomRight, TopLeft}, false},
        JpegCase{"Orientation5Transposed", orientation(5), {TopLeft, BottomLeft, TopRight}, true},
        JpegCase{"Orientation6QuarterClockwise", orientation(6), {BottomLeft, TopLeft, BottomRight}, true},
        JpegCase{"Orientation6BigEndian", orientation(6, true), {BottomLeft, TopLeft, BottomRight}, true},
        JpegCase{"Orientation7Transverse", orientation(7), {BottomRight, TopRight, BottomLeft}, true},
        JpegCase{"Orientation8QuarterAnticlockwise", orientation(8), {TopRight, BottomRight, TopLeft}, true},
        JpegCase{"OrientationOutOfRangeIsNone", orientation(9), {TopLeft, TopRight, BottomLeft}, false}),
    [](const ::testing::TestParamInfo<JpegCase> &i) { return std::string(i.param.name); });

// A real photo as a JPEG: chelsea.png (CC0, see options_test.cpp) encoded
// here by libjpeg-turbo, 4:2:0 at quality 90, progressive, as cameras and
// web pages make them; it comes back close to the photo, the right way up.
TEST(JpegDecoding, ARealPhotoComesBackCloseToThePicture) {
    const std::string dir = freshFolder();
    // The original is read by the same independent reader as the output, so both sides of the
    // comparison are in the same word layout.
    const Decoded photo = readOutput(std::string(QTP_RENDER_TEST_DATA) + "/chelsea.png");
    JpegSpec spec;
    spec.quality = 90;
    spec.progressive = true;
    writeBytes(dir + "/chelsea.jpg", jpegBytes(photo.width, photo.height, photo.words, spec));
    const RunResult r = runRenderer({"picture", "chelsea.jpg", "-o", "out.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, HasSubstr("picture  chelsea.jpg, 451x300"));
    const Decoded out = readOutput(dir + "/out.png");
    // Guards the loop below, which uses one index for both pictures.
    ASSERT_EQ(photo.words.size(), out.words.size());
    double sum = 0;
    for (size_t i = 0; i < out.words.size(); ++i)
        for (int c = 0; c < 24; c += 8)
            sum += std::abs(int(out.words[i] >> c & 0xFF) - int(photo.words[i] >> c & 0xFF));
    // The mean absolute difference per channel, in levels of 255. A mean allows the larger errors
    // that JPEG leaves at sharp edges, while pixels in the wrong places would raise it over the
    // whole picture.
    EXPECT_LT(sum / (3.0 * double(out.words.size())), 4.0);
}

// --- the effects, against the primitives called through the host -------------

constexpr uint32_t kW = 41, kH = 29;

// The members are initialised in the order they are declared and before the constructor's body, so
// the folder and the words are ready when the file is written. Each test that makes a Fixture gets
// a folder of its own.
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
    // The assertions inside return from this lambda and not from the function around it. After a
    // failure the caller therefore gets a short list, which is why the tests check its size before
    // they use its last entry.
    onFreshThread([&] {
        LoadedModule plugin(LoadedModule::defaultPath());
        Vm vm;
        ASSERT_EQ(1, vm.bind(plugin));
        // Both objects are made once, before the loop, so each call paints on top of what the call
        // before it left in the destination.
        const Oop s = vm.words(src), d = vm.words(dst);
        // The order of arguments is the source, the destination, the numbers in the order given
        // and then, for the ripples, two float buffers with one zero per pixel. Those buffers also
        // live through all the calls and carry the state of the water surface.
        std::vector<Oop> args{s, d};
        for (int32_t n : numbers) args.push_back(Vm::integer(n));
        if (heights)
            args.insert(args.end(),
                        {vm.floats(std::vector<float>(src.size())), vm.floats(std::vector<float>(src.size()))});
        for (int i = 0; i < times; ++i) {
            const CallResult r = vm.call(plugin, primitive, vm.pointers(0), args);
            ASSERT_FALSE(r.failed) << primitive;
            // Clears what the finished call left on the stack, so that the next one starts from an
            // empty stack.
            vm.stack.clear();
            // Stores the destination's state at this point. Later calls go on changing the object,
            // and the ripple test needs each frame, not just the last.
            after.push_back(vm.wordsOf(d));
        }
    });
    return after;
}

// Takes its argument by value, so the caller's words stay as they are and can still be compared
// with alpha kept.
std::vector<uint32_t> opaque(std::vector<uint32_t> w) {
    for (uint32_t &p : w) p |= 0xFF000000u;
    return w;
}

TEST(Effects, SquareDotsAreThePrimitivesDots) {
    Fixture f;
    const RunResult r = runRenderer({"squares", "in.png", "--dotSize", "2", "--repeat", "5", "--canvas", "picture",
                                     "--background", "none", "--keepAlpha", "--out", "sq.png"},
                                    f.dir);
    ASSERT_EQ(0, r.status) << r.err;
    // The source words are passed as the destination too, because --canvas picture starts the dots
    // on a copy of the input. The numbers are the picture's width and the dot size.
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
    // White with an alpha byte of 0, not 0xFF. This shows in the second run below, where the alpha
    // bytes are kept and compared.
    const std::vector<uint32_t> white(f.words.size(), 0x00FFFFFFu);
    // The numbers are the width, the radius and the spacing, in that order.
    const auto expected = throughTheHost(f.words, white, "primitivePointillize2Params", {int32_t(kW), 3, 1}, 4);
    ASSERT_EQ(4u, expected.size());
    const Decoded d = readOutput(f.dir + "/ro.png");
    // Without --keepAlpha the file has no alpha channel at all, so the expected words are made
    // opaque before they are compared.
    EXPECT_FALSE(d.alpha);
    EXPECT_EQ(opaque(expected.back()), d.words);

    // The same run with --keepAlpha added. It must give the primitive's words untouched, which
    // shows that the opaque result above comes from the writing and not from the painting.
    ASSERT_EQ(0, runRenderer({"rounds", "in.png", "--radius", "3", "--spacing", "1", "--repeat", "4", "--keepAlpha",
                              "--background", "none", "--out", "ro-alpha.png"},
                             f.dir)
                     .status);
    EXPECT_EQ(expected.back(), readOutput(f.dir + "/ro-alpha.png").words);
}

// Each tile pixel is the rounded mean of the block of pixels under it.
std::vector<uint32_t> tileOf(const std::vector<uint32_t> &frame, uint32_t scale) {
    std::vector<uint32_t> tile;
    // The divisions drop what is left over: at scale 2 the 41x29 frame gives a 20x14 tile, and its
    // last column and last row go into no tile pixel.
    for (uint32_t ty = 0; ty < kH / scale; ++ty)
        for (uint32_t tx = 0; tx < kW / scale; ++tx) {
            uint32_t word = 0;
            // Alpha is averaged like the colours and does not weight them, so transparent pixels
            // count as much as opaque ones.
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t y = ty * scale; y < (ty + 1) * scale; ++y)
                    for (uint32_t x = tx * scale; x < (tx + 1) * scale; ++x) sum += frame[y * kW + x] >> (8 * c) & 0xFF;
                // Adding half the number of pixels rounds the mean, with halves going up. At scale
                // 2, a sum of 10 gives (10 + 2) / 4 = 3 for a mean of 2.5.
                word |= (sum + scale * scale / 2) / (scale * scale) << (8 * c);
            }
            tile.push_back(word);
        }
    return tile;
}

// Copies a rectangle row by row. It does no clipping, so the rectangle must lie inside the
// picture, which the ripple test ensures by asserting the sheet's size first.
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
    // The ripples start on a canvas of zero words, so its alpha bytes are 0 as well.
    const std::vector<uint32_t> black(f.words.size(), 0);
    const auto expected =
        throughTheHost(f.words, black, "primitiveWaterRipples1", {int32_t(kW), 40}, 12, /*heights=*/true);
    ASSERT_EQ(12u, expected.size());
    EXPECT_NE(f.words, expected.back());  // the surface did move
    // Frames are numbered from 1 and the list from 0, so the file ripples-001.png holds the result
    // of the first call, expected[0].
    for (int frame = 1; frame <= 12; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/rip/ripples-%03d.png", frame);
        EXPECT_EQ(expected[frame - 1], readOutput(f.dir + name).words) << "frame " << frame;
    }

    // Frames 4, 8 and 12 in rows of two, each at half size, 4 pixels apart,
    // with an 11-pixel label strip under each tile.
    const Decoded sheet = readOutput(f.dir + "/rip/ripples-sheet.png");
    // With these sizes a tile is 20x14. Two columns and three gaps of 4 make the sheet 2 * 20 + 12
    // = 52 wide, and two rows of tile and label make it 2 * 25 + 12 = 62 high.
    const uint32_t tw = kW / 2, th = kH / 2, label = 11;
    ASSERT_EQ(2 * tw + 12, sheet.width);
    ASSERT_EQ(2 * (th + label) + 12, sheet.height);
    EXPECT_EQ(tileOf(expected[3], 2), cut(sheet, 4, 4, tw, th));
    // The second column starts after two gaps and one tile, at 8 + 20 = 28.
    EXPECT_EQ(tileOf(expected[7], 2), cut(sheet, 8 + tw, 4, tw, th));
    // Frame 12 is the third tile and wraps to the second row, which starts after two gaps, a tile
    // and a label, at 8 + 14 + 11 = 33.
    EXPECT_EQ(tileOf(expected[11], 2), cut(sheet, 4, 8 + th + label, tw, th));
    // Each label has lit pixels; the strip of the empty fourth place has none.
    auto lit = [&](uint32_t left, uint32_t top) {
        const std::vector<uint32_t> strip = cut(sheet, left, top, tw, label);
        // Counts exact matches with the colour of the label text, so blended or background pixels
        // do not add to it.
        return std::count(strip.begin(), strip.end(), 0xFFDCDCDCu);
    };
    EXPECT_GT(lit(4, 4 + th), 10);
    EXPECT_GT(lit(4, 8 + 2 * th + label), 10);
    // Three frames leave the fourth place of the two by two grid empty, and a label there would
    // name a frame that does not exist.
    EXPECT_EQ(0, lit(8 + tw, 8 + 2 * th + label));
}

// Where an effect does not paint, the file's pixels come back exactly: the
// first ripple frame (the surface is still flat) and the first row and
// column of square dots, which the dots never reach.
TEST(Effects, PixelsNoEffectTouchesComeBackExactly) {
    // Three runs share this folder and write to different outputs, so none of them can be checked
    // against a file left by another.
    Fixture f;
    ASSERT_EQ(0, runRenderer({"ripples", "in.png", "--frames", "1", "--save", "1", "--keepAlpha", "--background",
                              "none", "--out", "a"},
                             f.dir)
                     .status);
    EXPECT_EQ(f.words, readOutput(f.dir + "/a/ripples-001.png").words);
    ASSERT_EQ(0, runRenderer(
                     {"ripples", "in.png", "--frames", "1", "--save", "1", "--background", "none", "--out", "b"}, f.dir)
                     .status);
    // The same frame without --keepAlpha: the colours must still be exact, even under pixels whose
    // alpha was 0, and only the alpha byte changes.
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
            // The comparison adds 1 for each changed pixel.
            painted += out != in;
        }
    // More than half of the 1189 pixels must have changed. Without this, a run that painted
    // nothing would pass the check on the first row and column.
    EXPECT_GT(painted, kW * kH / 2);
}

// --- the PNG writer: bands stitched into one stream ---------------------------

// A picture of more than one band (bands are about 4 MiB of rows), with
// smooth parts and noise so that every filter gets chosen somewhere.
TEST(PngWriter, BandsMakeOneValidStreamTheSameOnAnyNumberOfThreads) {
    // At three bytes a pixel this is 1100 * 1300 * 3 = 4,290,000 bytes, just over the 4,194,304 of
    // 4 MiB, so the RGB passes also need a second band. A smaller picture would no longer test the
    // stitching.
    const uint32_t w = 1100, h = 1300;
    std::vector<uint32_t> words = fixtureWords(w, h);
    // The left half becomes a gradient and the right half stays noise. The green sum reaches 549 *
    // 3 + 1299 = 2946 and so carries into red, but it stays well below the alpha byte.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w / 2; ++x) words[size_t(y) * w + x] = 0xFF000000u | (x * 3 + y) << 8 | (x ^ y);
    const std::string dir = freshFolder();
    // Two passes write RGB, at levels 0 and 4, and one writes RGBA at level 1, so both pixel sizes
    // go through the band code.
    for (const auto &[alpha, level] : {std::pair{false, 0}, std::pair{false, 4}, std::pair{true, 1}}) {
        const std::string one = encodePng(words.data(), w, h, alpha, level, 1);
        // The two results must be equal byte for byte, not just decode to the same picture, so the
        // way the work is divided must not depend on the last argument.
        EXPECT_EQ(one, encodePng(words.data(), w, h, alpha, level, 6)) << level;
        writeBytes(dir + "/o.png", one);
        const Decoded d = readOutput(dir + "/o.png");  // libpng checks every checksum
        ASSERT_EQ(w, d.width);
        EXPECT_EQ(alpha, d.alpha);
        EXPECT_EQ(alpha ? words : opaque(words), d.words) << "level " << level << (alpha ? " RGBA" : " RGB");
    }
}

// --- the main job and the terminal ------------------------------------------------

TEST(Demo, WritesEveryEffectAndSaysWhatItWrote) {
    const std::string dir = freshFolder();
    const RunResult r =
        runRenderer({"demo", "--size", "64x40", "--frames", "6", "--save", "3,6", "--out", "renders"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.err, IsEmpty());  // no progress line when standard error is not a terminal
    // The match is exact and ordered, so a leftover or unexpected file fails it just as a missing
    // one does. Frames 3 and 6 are the ones named by --save.
    EXPECT_THAT(filesIn(dir + "/renders"),
                ElementsAre("picture.png", "ripples-003.png", "ripples-006.png", "ripples-sheet.png", "ripples.webp",
                            "rounds.png", "squares.png"));
    for (const char *name : {"picture", "squares", "rounds", "ripples-003", "ripples-006", "ripples-sheet"})
        EXPECT_THAT(r.out, HasSubstr(std::string("wrote    renders/") + name + ".png"));
    EXPECT_THAT(r.out, HasSubstr("primitivePointillize2Params, radius 4, spacing 3, 30 calls on a white canvas"));
    EXPECT_THAT(r.out, HasSubstr("7 files in "));
    EXPECT_THAT(r.out, StartsWith("module   "));
    // The line breaks on both sides pin the whole line, so nothing may follow the size.
    EXPECT_THAT(r.out, HasSubstr("\npicture  built-in, 64x40\n"));
    const Decoded picture = readOutput(dir + "/renders/picture.png");
    EXPECT_FALSE(picture.alpha);
    EXPECT_EQ(64u, picture.width);
    EXPECT_EQ(40u, picture.height);
}

TEST(Terminal, ShowsProgressOnlyThere) {
    const std::string dir = freshFolder();
    const std::string seen = runOnTerminal({"ripples", "--size", "32x24", "--frames", "3", "--out", "o"}, dir);
    // The carriage return redraws the progress in place on one line of the terminal.
    EXPECT_THAT(seen, HasSubstr("\rripples: frame 1/3"));
    EXPECT_THAT(seen, HasSubstr("wrote    o/ripples-003.png"));
    // A picture's bytes are not for a terminal.
    int status = 0;
    EXPECT_THAT(runOnTerminal({"squares", "--size", "8x8", "-o", "-"}, dir, "", &status),
                HasSubstr("standard output is a terminal"));
    // Refusing to write a picture to the terminal counts as a usage error and has the same status
    // as a bad option.
    EXPECT_EQ(2, status);
}

// The encoding's progress counts the rows of every file to write, a total
// that stays as it first shows.
TEST(Terminal, EncodingProgressHasOneTotal) {
    const std::string dir = freshFolder();
    const std::string seen =
        runOnTerminal({"picture", "--size", "3000x2000", "--compression", "9", "--out", "p.png"}, dir);
    std::vector<std::string> totals;
    // Collects the digits after the slash from each redraw: a redraw reading row 640/2000 would
    // add 2000. When the digits end the text, the search gives npos and substr cuts the length
    // down to what is there.
    for (size_t at = seen.find("\rencoding: row "); at != std::string::npos;
         at = seen.find("\rencoding: row ", at + 1)) {
        const size_t slash = seen.find('/', at);
        totals.push_back(seen.substr(slash + 1, seen.find_first_not_of("0123456789", slash + 1) - slash - 1));
    }
    // Without this check the loop below would pass on an empty list, as when no progress was shown
    // at all.
    ASSERT_THAT(totals, Not(IsEmpty())) << seen;
    for (const std::string &total : totals) EXPECT_EQ("2000", total);
}

TEST(Help, ListsEveryOptionWithItsDefaultAndRangeWithin80Columns) {
    const RunResult r = runRenderer({"--help"}, freshFolder());
    ASSERT_EQ(0, r.status);
    struct Listed {
        const char *option;
        const char *range;  // "" for options without a number
    };
    // A range is looked for as plain text anywhere in the option's entry, so the empty string
    // matches whatever the entry says.
    for (const Listed &l : std::vector<Listed>{{"size", "1-1073741823"},
                                               {"background", ""},
                                               {"dot-size", "1-1000"},
                                               {"radius", "1-1000"},
                                               {"spacing", "1-1000"},
                                               {"repeat", "1-100000"},
                                               {"canvas", ""},
                                               {"max-drops", "1-32768"},
                                               {"frames", "1-100000"},
                                               {"save", ""},
                                               {"fps", "1-100"},
                                               {"lossy", "0-100"},
                                               {"sheet-every", "1-100000"},
                                               {"sheet-columns", "1-1000"},
                                               {"sheet-scale", "1-64"},
                                               {"out", ""},
                                               {"compression", "0 "},
                                               {"keep-alpha", ""},
                                               {"max-memory", "1-1099511627776"}}) {
        // The entry: its line, starting "  -x, --option" or "      --option", and
        // the lines indented under it.
        std::string entry;
        // Walks the help line by line. An entry starts at the option's own line, takes in the
        // lines that follow with at least 24 spaces of indent, and ends at the first line that is
        // neither.
        for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = r.out.substr(start, end - start);
            const size_t indent = line.find_first_not_of(' ');
            // An option's line is indented by at most 6 spaces and starts with a dash. The name
            // must be followed by a space or end the line, so a longer option that merely begins
            // with the same letters is not taken for it.
            const bool head = indent != std::string::npos && indent <= 6 && line[indent] == '-' &&
                              (line.find("--" + std::string(l.option) + " ") != std::string::npos ||
                               line.size() == line.find("--" + std::string(l.option)) + 2 + std::strlen(l.option));
            if (head || (!entry.empty() && line.rfind(std::string(24, ' '), 0) == 0))
                entry += line + " ";
            else if (!entry.empty())
                break;
        }
        ASSERT_FALSE(entry.empty()) << l.option;
        EXPECT_THAT(entry, HasSubstr("[default: ")) << l.option;
        EXPECT_THAT(entry, HasSubstr(l.range)) << l.option;
    }
    for (const char *command : {"demo", "squares", "rounds", "ripples", "picture"})
        EXPECT_THAT(r.out, HasSubstr(std::string("\n  ") + command + " "));
    // The length leaves out the line break and is counted in bytes, so a character of several
    // bytes would count more than once towards the 80.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
}

TEST(Interrupted, LeavesNoFileBehind) {
    const std::string dir = freshFolder();
    const int pid =
        startRenderer({"ripples", "--size", "200x150", "--frames", "100000", "--save", "1-50", "--out", "frames"}, dir);
    // This must stop the test, because kill with 0 or -1 signals a whole group of processes, the
    // test itself among them, instead of one renderer.
    ASSERT_GT(pid, 0);
    // Wait until it has claimed its files, then stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls for the files rather than sleeping for a fixed time, and the deadline keeps a renderer
    // that fails to start from hanging the test.
    while (filesIn(dir + "/frames").size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Tells the two ways out of the loop apart: with fewer files the deadline has passed, and the
    // rest would prove nothing about cleaning up.
    ASSERT_GE(filesIn(dir + "/frames").size(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGTERM);
    // The usual way to report death by a signal, 128 plus its number: 128 + 15 = 143.
    EXPECT_EQ(128 + SIGTERM, waitFor(pid));
    // The folder did not exist before the run, so the renderer must remove it along with the files
    // in it.
    EXPECT_FALSE(exists(dir + "/frames"));
}

// On a terminal: progress for each phase, then, once the run has succeeded,
// the summary; an interrupt says so on a line of its own, and no more.
TEST(Terminal, ShowsEachPhaseAndTheInterrupt) {
    const std::string dir = freshFolder();
    writeWordsPng(dir + "/in.png", 300, 200, fixtureWords(300, 200));
    const std::string seen = runOnTerminal({"demo", "in.png", "--frames", "5", "--out", "o"}, dir);
    // No --repeat is given, so the totals of 60 and 30 are the default numbers of calls for the
    // square and the round dots.
    for (const char *phase :
         {"\rdecoding: row ", "\rsquares: call 1/60", "\rrounds: call 1/30", "\rripples: frame 1/5"})
        EXPECT_THAT(seen, HasSubstr(phase));
    EXPECT_GT(seen.find("module   "), seen.find("ripples: frame 5/5"));
    EXPECT_GT(seen.find("picture  in.png, 300x200"), seen.find("ripples: frame 5/5"));
    EXPECT_THAT(seen, HasSubstr("wrote    o/ripples.webp"));

    int status = 0;
    // The run is set to 100000 frames so that it is still drawing when the interrupt comes, after
    // its progress has appeared.
    const std::string stopped = runOnTerminal({"ripples", "--size", "64x48", "--frames", "100000", "--out", "p"}, dir,
                                              "ripples: frame", &status);
    EXPECT_EQ(128 + SIGINT, status);
    EXPECT_THAT(stopped, HasSubstr("qtp-render: interrupted (SIGINT); nothing written"));
    // The summary is for runs that succeeded, so its first line must not appear here.
    EXPECT_THAT(stopped, Not(HasSubstr("module   ")));
    EXPECT_FALSE(exists(dir + "/p"));
}

// --- bad input: one line, a non-zero exit, nothing written --------------------------

struct Bad {
    const char *name;
    // Prepares the test's folder before the renderer runs there, and is given that folder's path.
    std::function<void(const std::string &dir)> setup;
    std::vector<std::string> args;
    int status;
    std::string message;  // part of the one line on standard error
    // Extra environment settings in the form NAME=value. The default lets the cases that need none
    // leave the field out.
    std::vector<std::string> env = {};
};

// Writes the picture in a folder of its own and hands back just the bytes, so nothing extra
// appears in the folder of the case that uses them.
std::string bigFixture() {  // enough pixel data for several IDAT chunks
    const std::string dir = freshFolder();
    writeWordsPng(dir + "/f.png", 64, 64, fixtureWords(64, 64));
    return readBytes(dir + "/f.png");
}

// Takes a function instead of the bytes, so the pictures are made when a case runs and not while
// the table is being built. The lambda captures copies because it outlives the arguments of this
// call.
std::function<void(const std::string &)> file(const std::string &name, std::function<std::string()> bytes) {
    return [=](const std::string &dir) { writeBytes(dir + "/" + name, bytes()); };
}

// The setup for cases that need no file in their folder.
void none(const std::string &) {}

// Status 2 goes with the command line itself and 1 with what the run meets in files, memory or the
// module. Limits are tested close to the edge where that is cheap: with a dot size of 1 the widest
// picture is 32768 + 8 = 32776 pixels, so 32777 is the first width refused. The cases with huge
// sizes give a header alone, as the refusal must come before the pixels are read.
const Bad kBad[] = {
    {"MissingFile", none, {"squares", "nope.png", "--out", "o.png"}, 1, "nope.png: cannot open: No such file"},
    {"FolderAsInput",
     [](const std::string &d) { ::mkdir((d + "/pics").c_str(), 0777); },
     {"squares", "pics", "--out", "o.png"},
     1,
     "pics: is a folder, not a PNG or JPEG file"},
    {"NotPng",
     file("notes.txt", [] { return std::string("just some words\n"); }),
     {"squares", "notes.txt", "--out", "o.png"},
     1,
     "notes.txt: not a PNG or JPEG file"},
    {"TruncatedJpeg",
     file("cut.jpg",
          [] {
              const std::string b = jpegBytes(64, 64, fixtureWords(64, 64));
              return b.substr(0, b.size() / 2);
          }),
     {"squares", "cut.jpg", "--out", "o.png"},
     1,
     "cut.jpg: truncated JPEG: the file ends early"},
    {"CorruptJpeg",
     file("bad.jpg", [] { return std::string("\xFF\xD8\xFF\xD8 a second start of the image"); }),
     {"squares", "bad.jpg", "--out", "o.png"},
     1,
     "bad.jpg: corrupt JPEG: "},
    {"JpegTooLargeForTheModule",
     file("huge.jpg",
          [] {
              // The frame header's height and width set to 65000: refused
              // from the header, before any pixel memory.
              std::string b = jpegBytes(16, 16, fixtureWords(16, 16));
              // Finds the marker of a baseline frame header. A progressive file has a different
              // marker, so this relies on the default spec being baseline.
              const size_t sof = b.find("\xFF\xC0");
              // After the two marker bytes come two of length and one of precision, so the height
              // is at offset 5 and the width at offset 7. Both are big-endian, and 0xFDE8 is
              // 65000.
              for (size_t i : {sof + 5, sof + 7}) b.replace(i, 2, "\xFD\xE8");
              return b;
          }),
     {"squares", "huge.jpg", "--out", "o.png"},
     1,
     "huge.jpg: 65000x65000 is too large for the module"},
    {"OutIsAFolder",
     [](const std::string &d) { ::mkdir((d + "/pics").c_str(), 0777); },
     {"squares", "--size", "8x8", "-o", "pics"},
     2,
     "--out pics: is a folder, and squares writes one .png file; give a file name, such as pics/squares.png"},
    {"EmptyFile",
     file("empty.png", [] { return std::string(); }),
     {"squares", "empty.png", "--out", "o.png"},
     1,
     "empty.png: not a PNG or JPEG file"},
    {"TruncatedInPixels",
     file("cut.png",
          [] {
              const std::string b = bigFixture();
              return b.substr(0, b.size() / 2);
          }),
     {"rounds", "cut.png", "--out", "o.png"},
     1,
     "cut.png: truncated PNG"},
    {"TruncatedBeforeEnd",
     file("noend.png",
          [] {
              const std::string b = bigFixture();
              // The last 12 bytes are the IEND chunk: four each of length, type and checksum, with
              // no data. The pixels are complete, and the file must still be refused.
              return b.substr(0, b.size() - 12);
          }),
     {"rounds", "noend.png", "--out", "o.png"},
     1,
     "noend.png: truncated PNG"},
    {"ChecksumWrong",
     file("crc.png",
          [] {
              std::string b = bigFixture();
              // Flips one bit in the middle of the file, which lies in the pixel data, and leaves
              // the stored checksum as it was.
              b[b.size() / 2] ^= 0x20;
              return b;
          }),
     {"ripples", "crc.png", "--out", "o"},
     1,
     "crc.png: corrupt PNG: IDAT: CRC error"},
    {"CompressedDataBroken",
     file("zlib.png",
          [] {
              const std::string h = headerOnlyPng(4, 4);
              // Puts the broken IDAT chunk before the closing one, so the chunks are in a proper
              // order and the fault is in the compressed data itself.
              return h.substr(0, h.size() - 12) + pngChunk("IDAT", "this is not deflate data") + pngChunk("IEND", "");
          }),
     {"ripples", "zlib.png", "--out", "o"},
     1,
     "zlib.png: corrupt PNG: "},
    {"ZeroWidthHeader",
     file("zero.png", [] { return headerOnlyPng(0, 10); }),
     {"squares", "zero.png", "--out", "o.png"},
     1,
     "zero.png: corrupt PNG: "},
    {"TooManyPixelsForTheModule",
     file("huge.png", [] { return headerOnlyPng(65536, 65536); }),
     {"squares", "huge.png", "--out", "o.png"},
     1,
     "huge.png: 65536x65536 is too large for the module: 4294967296"},
    {"TooWideForTheModule",
     file("wide.png", [] { return headerOnlyPng(1u << 30, 1); }),
     {"squares", "wide.png", "--out", "o.png"},
     1,
     "wide.png: 1073741824x1 is too wide for the module"},
    {"TooLargeForMemory",
     file("big.png", [] { return headerOnlyPng(20000, 20000); }),
     {"ripples", "big.png", "--maxMemory", "1000", "--out", "o"},
     1,
     "--max-memory 1000 is too little for ripples of big.png (20000x20000): it needs about "},
    {"BuiltInTooLargeForTheModule",
     none,
     {"demo", "--size", "50000x50000", "--out", "o"},
     1,
     "the built-in picture: 50000x50000 is too large for the module"},
    {"NotANumber",
     none,
     {"squares", "--dotSize", "abc", "--out", "o.png"},
     2,
     "--dot-size: 'abc' is not a whole number"},
    {"NumberWithJunk", none, {"rounds", "--radius=3px", "--out", "o.png"}, 2, "--radius: '3px' is not a whole number"},
    {"ZeroDotSize",
     none,
     {"squares", "--dotSize", "0", "--out", "o.png"},
     2,
     "--dot-size: 0 is out of range (1 to 1000)"},
    {"NegativeSpacing", none, {"rounds", "--spacing", "-2", "--out", "o.png"}, 2, "--spacing: -2 is out of range"},
    {"HugeFrames",
     none,
     {"ripples", "--frames", "99999999999999999999", "--out", "o"},
     2,
     "--frames: 99999999999999999999 is out of range"},
    {"MissingValue", none, {"squares", "--out", "o.png", "--repeat"}, 2, "--repeat needs a value"},
    {"SaveBeyondFrames",
     none,
     {"ripples", "--frames", "10", "--save", "5,11", "--out", "o"},
     2,
     "--save: frame 11 is beyond the last frame, 10"},
    {"SaveNotAList", none, {"ripples", "--save", "first", "--out", "o"}, 2, "--save: 'first' is not a frame number"},
    {"SheetBeyondFrames",
     none,
     {"ripples", "--frames", "10", "--sheetEvery", "20", "--out", "o"},
     2,
     "--sheet-every: 20 is beyond the last frame, 10"},
    {"BadSize", none, {"picture", "--size", "640", "--out", "o.png"}, 2, "--size: '640' is not WIDTHxHEIGHT"},
    {"ZeroSize", none, {"picture", "--size", "0x10", "--out", "o.png"}, 2, "--size: 0 is out of range"},
    {"BadCanvas",
     none,
     {"squares", "--canvas", "grey", "--out", "o.png"},
     2,
     "--canvas: 'grey' is not white, black or picture"},
    {"OptionOfAnotherEffect",
     none,
     {"squares", "--radius", "3", "--out", "o.png"},
     2,
     "--radius does not apply to squares"},
    {"UnknownOption", none, {"squares", "--colour", "red", "--out", "o.png"}, 2, "unknown option --colour"},
    {"UnknownCommand", none, {"blur", "--out", "o.png"}, 2, "unknown command 'blur'"},
    {"CommandNearMiss", none, {"ripple"}, 2, "unknown command 'ripple' (did you mean ripples?)"},
    {"CommandPrefix", none, {"sq", "--out", "o.png"}, 2, "unknown command 'sq' (did you mean squares?)"},
    {"DemoToADevice",
     none,
     {"demo", "--out", "/dev/null"},
     2,
     "demo writes several files into a folder, and /dev/null is a device"},
    {"LossyAndLossless",
     none,
     {"ripples", "--lossy", "50", "--lossless"},
     2,
     "--lossy and --lossless exclude each other"},
    {"ShortFlagGivenAValue", none, {"picture", "-qx"}, 2, "unknown option -qx"},
    {"FailsAfterTheModuleIsLoaded", none, {"squares", "nope.png", "--out", "o.png"}, 1, "nope.png: cannot open"},
    {"NoCommand", none, {}, 2, "no command given"},
    {"TwoInputs", none, {"squares", "a.png", "b.png", "--out", "o.png"}, 2, "unexpected argument 'b.png'"},
    {"OutUnderAFile",
     file("f", [] { return std::string("x"); }),
     {"picture", "--size", "8x8", "--out", "f/o.png"},
     1,
     "f: cannot create a folder there"},
    {"SquareDotsCannotEnd",
     none,
     {"squares", "--size", "32777x3", "--dotSize", "1", "--out", "o.png"},
     1,
     "primitivePointillize failed on call 1 of 60: a 32777x3 picture is more than 32768 + 8 x dotSize = 32776 "
     "pixels wide: dot centres are drawn below 32768, so the dot placement would never end (use --dotSize 2"},
    {"RoundDotsCannotEnd",
     none,
     {"rounds", "--size", "3x40000", "--spacing", "1", "--out", "o.png"},
     1,
     "primitivePointillize2Params failed on call 1 of 30: a 3x40000 picture is more than 32768 + 8 x spacing = "
     "32776 pixels high"},
    {"DemoFailingHalfWay",
     none,
     {"demo", "--size", "32777x3", "--dotSize", "1", "--out", "renders"},
     1,
     "primitivePointillize failed on call 1 of 60"},
    {"EmptyInput", none, {"squares", "", "--out", "o.png"}, 2, "the INPUT argument is empty"},
    {"OutputExtension", none, {"squares", "--out", "q.jpg"}, 2, "squares writes PNG; give a name ending in .png"},
    {"RipplesToAPng", none, {"ripples", "--out", "r.png"}, 2, "or the animation alone to a name ending in .webp"},
    {"DemoToStandardOutput", none, {"demo", "-o", "-"}, 2, "demo writes several files into a folder"},
    {"NoAnimationToAWebp",
     none,
     {"ripples", "--no-animation", "-o", "r.webp"},
     2,
     "--no-animation leaves nothing to write to r.webp"},
    {"NearMiss", none, {"squares", "--dotsize", "3"}, 2, "unknown option --dotsize (did you mean --dot-size?)"},
    {"AmbiguousPrefix", none, {"ripples", "--s", "3"}, 2, "option --s is ambiguous: --size, --spacing, --save"},
    {"OutputIsTheInput",
     file("victim.png", [] { return bigFixture(); }),
     {"squares", "victim.png", "--out", "victim.png"},
     2,
     "victim.png is the input file victim.png; writing it would destroy the picture"},
    {"DefaultOutputIsTheInput",
     file("squares.png", [] { return bigFixture(); }),
     {"squares", "squares.png"},
     2,
     "squares.png is the input file squares.png"},
    {"ModuleMissing",
     none,
     {"squares", "--size", "8x8", "--out", "o.png"},
     1,
     "cannot load /nonexistent/libQtp.so",
     {"QTP_PLUGIN=/nonexistent/libQtp.so"}},
};

void PrintTo(const Bad &b, std::ostream *os) { *os << b.name; }

class BadInput : public ::testing::TestWithParam<Bad> {};

// Runs one case from the table and checks the three promises made for bad input: the right status,
// a single line that says what is wrong, and a folder left as it was.
TEST_P(BadInput, OneLineNonZeroExitAndNoOutput) {
    const Bad &b = GetParam();
    const std::string dir = freshFolder();
    b.setup(dir);
    // Listed after the setup, so the files a case brings with it do not count as output.
    const std::vector<std::string> before = filesIn(dir);
    const RunResult r = runRenderer(b.args, dir, b.env);
    EXPECT_EQ(b.status, r.status);
    EXPECT_THAT(r.err, StartsWith("qtp-render: "));
    EXPECT_THAT(r.err, HasSubstr(b.message));
    // The first line break must be the last character. For empty output both sides would be the
    // same huge number, so it is the check of the opening words above that rules out silence.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_THAT(r.out, IsEmpty());  // not even the summary's first lines
    EXPECT_EQ(before, filesIn(dir));  // no output, no temporary file, no new folder
}

// Each entry becomes a test named after its name field, so the names in the table must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(EveryClass, BadInput, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<Bad> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qtp::render::test
