#include "size_defaults.h"

#include <algorithm>
#include <cmath>

namespace qtp {

namespace {

// A dot default of `per320` pixels for each 320 pixels of the shorter side
// (the built-in picture's), rounded, so that it grows smoothly with the
// picture; never less than on the built-in picture, never more than the
// largest the command line takes.
int32_t perShorterSide(int64_t per320, uint32_t width, uint32_t height) {
    const int64_t shorter = std::min(width, height);
    return int32_t(std::min<int64_t>(1000, std::max<int64_t>(per320, (per320 * shorter + 160) / 320)));
}

}  // namespace

SizeDefaults defaultsFor(uint32_t width, uint32_t height) {
    // Splashes have a fixed footprint, so the same density of them takes a
    // count in proportion to the area.
    const double area = double(width) * double(height) / (480.0 * 320.0);
    const int64_t drops = std::max<int64_t>(24, std::llround(96 * area));
    return {perShorterSide(2, width, height), perShorterSide(4, width, height), perShorterSide(3, width, height),
            int32_t(std::min<int64_t>(drops, 32768))};
}

}  // namespace qtp
