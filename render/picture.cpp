/*
 * Blends pixels that are not fully opaque over a background colour, in place.
 */
#include "picture.h"

namespace qtp::render {

bool compositeOver(std::vector<uint32_t> &pixels, uint32_t rgb) {
    bool any = false;
    for (uint32_t &p : pixels) {
        const uint32_t a = p >> 24;
        if (a == 0xFF) continue;
        any = true;
        uint32_t word = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const uint32_t fg = p >> (8 * c) & 0xFF, bg = rgb >> (8 * c) & 0xFF;
            // Adding 127 rounds to nearest: 200 over 100 at alpha 129 is 150.59, stored as 151.
            word |= (fg * a + bg * (255 - a) + 127) / 255 << (8 * c);
        }
        p = word;
    }
    return any;
}

}  // namespace qtp::render
