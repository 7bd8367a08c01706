// Reading pictures: every kind of PNG and JPEG the renderer takes, run
// through the built program and compared with the samples written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "fixtures.h"

namespace qtp::render::test {
namespace {

using ::testing::HasSubstr;

// --- decoding: every kind of PNG to pixel words ------------------------------

// A sample scaled to 8 bits the way the renderer promises: low depths by
// replicating their bits, 16 bits by keeping the high byte.
uint32_t to8(uint32_t v, int depth) {
    // Cuts without rounding: 0x12FF becomes 0x12, not 0x13.
    if (depth == 16) return v >> 8;
    // For depths 1, 2, 4 and 8 the divisor is 1, 3, 15 or 255, which all divide 255, so nothing is
    // lost and the result equals repeating the bits: 2 at depth 2 gives 2 x 255 / 3 = 170, or
    // 0xAA.
    return v * 255 / ((1u << depth) - 1);
}

// One variant of PNG. The test derives samples, palette, transparency and expected words from
// these fields, so a new variant needs only a new row, provided that PNG allows the bit depth for
// the colour type.
struct Kind {
    const char *name;
    int colorType, bitDepth;
    bool interlaced;
    bool transparency;  // a tRNS chunk
};

std::string kindName(const ::testing::TestParamInfo<Kind> &info) { return info.param.name; }
void PrintTo(const Kind &k, std::ostream *os) { *os << k.name; }

class Decoding : public ::testing::TestWithParam<Kind> {};

// Makes samples for the variant, works out the expected words from them without the renderer's
// help, then writes the file, runs the plain picture command on it and compares each pixel
// exactly.
TEST_P(Decoding, PictureIsTheFileAsPixelWords) {
    const Kind k = GetParam();
    PngSpec spec;
    spec.colorType = k.colorType;
    spec.bitDepth = k.bitDepth;
    spec.interlaced = k.interlaced;
    spec.width = 7;  // odd sizes leave partial bytes and short interlace passes
    spec.height = 5;
    // Samples per pixel, used as the stride through the flat sample list; a palette picture has
    // one, the index.
    const int channels = channelsOf(k.colorType);
    // The largest sample at this depth, such as 15 at depth 4. It also bounds the palette, which
    // gets top + 1 entries so that no generated index falls outside it.
    const uint32_t top = (1u << k.bitDepth) - 1;
    // A fixed start value gives the same samples on every run, so a failure can be repeated.
    uint32_t s = 12345;
    for (size_t i = 0; i < size_t(spec.width) * spec.height * channels; ++i) {
        s = s * 1103515245u + 12345u;
        // The lowest bits of this kind of generator repeat after very few steps, so they are
        // shifted out before the value is reduced to the range 0 to top.
        spec.samples.push_back(uint16_t((s >> 8) % (top + 1)));
    }
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
        // The multiplier is odd, so no two entries share a colour within 24 bits and a wrong index
        // shows up as a wrong pixel. Entry 1, for instance, is 0x4F3A5B.
        for (uint32_t e = 0; e <= top; ++e) spec.palette.push_back((e * 0x3F1A2Bu + 0x102030u) & 0xFFFFFFu);
        // Gives alpha to just over half the entries, since PNG lets the list be shorter than the
        // palette. At depth 2 entries 0 to 2 get 0, 37 and 74, and entry 3 has none.
        if (k.transparency)
            for (uint32_t e = 0; e < (top + 1) / 2 + 1 && e <= top; ++e) spec.paletteAlpha.push_back(uint8_t(e * 37));
    } else if (k.transparency && k.colorType == PNG_COLOR_TYPE_GRAY) {
        // Taking the first pixel's own value guarantees that at least one pixel matches the
        // transparent grey.
        spec.transparentGrey = spec.samples[0];
    } else if (k.transparency) {
        for (int c = 0; c < 3; ++c) spec.transparentRgb[c] = spec.samples[c];
    }

    std::vector<uint32_t> expected;
    for (size_t p = 0; p < size_t(spec.width) * spec.height; ++p) {
        const uint16_t *v = &spec.samples[p * channels];
        uint32_t r, g, b, a = 255;
        switch (k.colorType) {
        case PNG_COLOR_TYPE_PALETTE: {
            const uint32_t c = spec.palette[v[0]];
            r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            // Entries past the end of the alpha list stay opaque, as the PNG standard has it.
            if (v[0] < spec.paletteAlpha.size()) a = spec.paletteAlpha[v[0]];
            break;
        }
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            r = g = b = to8(v[0], k.bitDepth);
            if (channels == 2) a = to8(v[1], k.bitDepth);
            // Compared before scaling, because the tRNS chunk gives its value at the file's own
            // depth. At 16 bits, many different samples share one high byte and only the exact one
            // is transparent.
            if (int(v[0]) == spec.transparentGrey) a = 0;
            break;
        default:
            r = to8(v[0], k.bitDepth), g = to8(v[1], k.bitDepth), b = to8(v[2], k.bitDepth);
            if (channels == 4) a = to8(v[3], k.bitDepth);
            // All three samples have to match; a pixel that shares only one or two of them keeps
            // its alpha.
            if (int(v[0]) == spec.transparentRgb[0] && int(v[1]) == spec.transparentRgb[1] &&
                int(v[2]) == spec.transparentRgb[2])
                a = 0;
        }
        // Alpha goes in the top byte, then red, green and blue, the layout of the words read back
        // below.
        expected.push_back(a << 24 | r << 16 | g << 8 | b);
    }

    const std::string dir = freshFolder();
    writePng(dir + "/in.png", spec);
    // Alpha must survive to be compared: without --keepAlpha the output is opaque, and a
    // background would be mixed into transparent pixels.
    const RunResult r =
        runRenderer({"picture", "in.png", "--background", "none", "--keepAlpha", "--out", "out.png"}, dir);
    // Stops here on failure, since there would be no output file to read.
    ASSERT_EQ(0, r.status) << r.err;
    const Decoded d = readOutput(dir + "/out.png");
    EXPECT_EQ(7u, d.width);
    EXPECT_EQ(5u, d.height);
    EXPECT_EQ(expected, d.words);
}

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
// The order matters: each value is the index of its colour in kQuadrant, and equals 2 x row +
// column.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Each comparison counts as 0 or 1, the lower half adding 2 and the right half 1. At 32x16, the
// pixel at x 20, y 3 gets 0 x 2 + 1 = 1, the top right colour.
std::vector<uint32_t> quadrants(uint32_t w, uint32_t h) {
    std::vector<uint32_t> words(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) words[size_t(y) * w + x] = kQuadrant[(y >= h / 2) * 2 + (x >= w / 2)];
    return words;
}

// Compares the three colour bytes one by one and leaves alpha out. The bytes are made signed
// before the subtraction, which would otherwise wrap when b is the larger.
bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 24; c += 8)
        if (std::abs(int(a >> c & 0xFF) - int(b >> c & 0xFF)) > tolerance) return false;
    return true;
}

// Three corners are enough to tell the eight orientations apart, as no two of them show the same
// three; the fourth corner follows from the others.
struct JpegCase {
    const char *name;
    JpegSpec spec;
    // Which stored quadrant each shown corner has: top left, top right, bottom left.
    Corner shown[3];
    bool turned;  // shown 16 wide and 32 high
};
void PrintTo(const JpegCase &c, std::ostream *os) { *os << c.name; }

class JpegDecoding : public ::testing::TestWithParam<JpegCase> {};

// Stores the quadrants as a JPEG of the given kind, runs the picture command and looks at three
// corners of the result, each compared with the stored quadrant that should have ended up there.
TEST_P(JpegDecoding, PictureIsTheFileAsViewersShowIt) {
    const JpegCase &c = GetParam();
    const std::string dir = freshFolder();
    std::vector<uint32_t> words = quadrants(32, 16);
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
    // The sizes are settled first, because the positions of the corner pixels are worked out from
    // them.
    ASSERT_EQ(c.turned ? 16u : 32u, out.width);
    ASSERT_EQ(c.turned ? 32u : 16u, out.height);
    auto expected = [&](Corner corner) {
        uint32_t v = kQuadrant[corner];
        // The grey case expects the red byte as its grey level, and the multiplication copies it
        // into all three colours: 0xD02010 becomes 0xD0D0D0.
        if (spec.kind == JpegSpec::Grey) v = 0xFF000000u | (v >> 16 & 0xFF) * 0x010101u;
        // Only the right-hand quadrants were given half ink. Each of their channels is scaled by
        // 128/255 with rounding, so 0xC0 = 192 becomes (192 x 128 + 127) / 255 = 96.
        if (spec.kind == JpegSpec::Cmyk && (corner == TopRight || corner == BottomRight))
            v = 0xFF000000u | ((v >> 16 & 0xFF) * 128 + 127) / 255 << 16 | ((v >> 8 & 0xFF) * 128 + 127) / 255 << 8 |
                ((v & 0xFF) * 128 + 127) / 255;
        return v;
    };
    const uint32_t w = out.width, h = out.height;
    // Reads one pixel in from each corner, well away from the borders between quadrants, where
    // JPEG smears colours into each other.
    const uint32_t seen[3] = {out.words[1 * w + 1], out.words[1 * w + w - 2], out.words[(h - 2) * w + 1]};
    // JPEG is lossy, so each channel may be off by up to 6 levels; the quadrant colours differ by
    // far more than that.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(seen[i], expected(c.shown[i]), 6))
            << "corner " << i << ": " << std::hex << seen[i] << " for " << expected(c.shown[i]);
}

// Passes the number on unchecked, so that the table can also ask for 9, which is not a valid
// orientation.
JpegSpec orientation(int o, bool bigEndian = false) {
    JpegSpec s;
    s.orientation = o;
    s.bigEndianExif = bigEndian;
    return s;
}
JpegSpec kind(JpegSpec::Kind k, bool progressive = false) {
    JpegSpec s;
    s.kind = k;
    s.progressive = progressive;
    return s;
}

// Each row lists stored quadrants by where they appear. For orientation 6, a quarter turn
// clockwise, the stored bottom left moves to the top left and the stored top left to the top
// right. Orientations 5 to 8 swap width and height, hence their final true.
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
    const Decoded photo = readOutput(std::string(QTP_RENDER_TEST_DATA) + "/chelsea.png");
    JpegSpec spec;
    spec.quality = 90;
    spec.progressive = true;
    writeBytes(dir + "/chelsea.jpg", jpegBytes(photo.width, photo.height, photo.words, spec));
    const RunResult r = runRenderer({"picture", "chelsea.jpg", "-o", "out.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, HasSubstr("picture  chelsea.jpg, 451x300"));
    const Decoded out = readOutput(dir + "/out.png");
    // Must hold before the loop, which uses one index for both pictures.
    ASSERT_EQ(photo.words.size(), out.words.size());
    double sum = 0;
    for (size_t i = 0; i < out.words.size(); ++i)
        for (int c = 0; c < 24; c += 8)
            sum += std::abs(int(out.words[i] >> c & 0xFF) - int(photo.words[i] >> c & 0xFF));
    // The mean difference per colour channel. For 451x300 that is 405900 values, so the
    // differences may add up to just under 1623600. A picture turned or mirrored by mistake would
    // keep its pixel count but not a mean this low.
    EXPECT_LT(sum / (3.0 * double(out.words.size())), 4.0);
}

}  // namespace
}  // namespace qtp::render::test
