// A picture as the effects take it: pixel words, row after row, and what is
// done to one before the effects see it.
#ifndef QTP_RENDER_PICTURE_H
#define QTP_RENDER_PICTURE_H

#include <cstdint>
#include <vector>

namespace qtp::render {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // pixel words: alpha in bits 24-31, then red, green, blue
};

// Composites every pixel with alpha over the colour `rgb` (0xRRGGBB), making
// it opaque; answers whether any pixel had alpha.
bool compositeOver(std::vector<uint32_t> &pixels, uint32_t rgb);

}  // namespace qtp::render

#endif
