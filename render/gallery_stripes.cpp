// qtp-gallery-stripes FOLDER: writes the gallery's two striped pictures,
// stripes-across.png (horizontal stripes) and stripes-down.png (vertical
// ones), for the gallery target to ripple with qtp-render. Stripes two
// pixels wide, two colours, show any displacement of a pixel across them;
// a red band down the left edge shows where the ripples carry pixels from
// a row's start to the previous row's right end.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "png_write.h"

namespace {

constexpr uint32_t kWidth = 200, kHeight = 150, kBand = 2;
constexpr uint32_t kDark = 0xFF1E3CA0u, kLight = 0xFFF0DC78u, kEdge = 0xFFD02020u;

void write(const std::string &path, bool across) {
    std::vector<uint32_t> words(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            words[size_t(y) * kWidth + x] = x < 4 ? kEdge : ((across ? y : x) / kBand % 2 ? kDark : kLight);
    std::ofstream(path, std::ios::binary) << qtp::render::encodePng(words.data(), kWidth, kHeight, false, 9, 1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qtp-gallery-stripes FOLDER\n");
        return 2;
    }
    write(std::string(argv[1]) + "/stripes-across.png", true);
    write(std::string(argv[1]) + "/stripes-down.png", false);
    return 0;
}
