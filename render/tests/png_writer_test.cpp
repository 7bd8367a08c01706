// The PNG writer: bands compressed apart and stitched into one stream.
#include <gtest/gtest.h>

#include <utility>

#include "fixtures.h"
#include "png_write.h"

namespace qtp::render::test {
namespace {

// A picture of more than one band (bands are about 4 MiB of rows), with
// smooth parts and noise so that every filter gets chosen somewhere.
TEST(PngWriter, BandsMakeOneValidStreamTheSameOnAnyNumberOfThreads) {
    const uint32_t w = 1100, h = 1300;
    std::vector<uint32_t> words = fixtureWords(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w / 2; ++x) words[size_t(y) * w + x] = 0xFF000000u | (x * 3 + y) << 8 | (x ^ y);
    const std::string dir = freshFolder();
    for (const auto &[alpha, level] : {std::pair{false, 0}, std::pair{false, 4}, std::pair{true, 1}}) {
        const std::string one = encodePng(words.data(), w, h, alpha, level, 1);
        EXPECT_EQ(one, encodePng(words.data(), w, h, alpha, level, 6)) << level;
        writeBytes(dir + "/o.png", one);
        const Decoded d = readOutput(dir + "/o.png");  // libpng checks every checksum
        ASSERT_EQ(w, d.width);
        EXPECT_EQ(alpha, d.alpha);
        EXPECT_EQ(alpha ? words : opaque(words), d.words) << "level " << level << (alpha ? " RGBA" : " RGB");
    }
}

}  // namespace
}  // namespace qtp::render::test
