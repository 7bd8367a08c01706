#include "defaults.h"

#include <algorithm>
#include <cmath>

namespace qtp::render {

namespace {

// A dot default of `per320` pixels for each 320 pixels of the shorter side
// (the built-in picture's), rounded, so that it grows smoothly with the
// picture; never less than on the built-in picture.
int64_t perShorterSide(int64_t per320, uint32_t width, uint32_t height) {
    const int64_t shorter = std::min(width, height);
    return std::max<int64_t>(per320, (per320 * shorter + 160) / 320);
}

}  // namespace

std::vector<std::string> scaleDefaults(Options &o, uint32_t width, uint32_t height) {
    const bool demo = o.command == Command::Demo;
    const bool squares = demo || o.command == Command::Squares, rounds = demo || o.command == Command::Rounds,
               ripples = demo || o.command == Command::Ripples;
    std::vector<std::string> notes;
    auto fill = [&](int32_t &field, int64_t value, int64_t hi, const char *name, bool used) {
        if (field != 0) return;
        field = int32_t(std::min<int64_t>(value, hi));
        if (used) notes.push_back(std::string(name) + " " + std::to_string(field));
    };
    fill(o.dotSize, perShorterSide(2, width, height), 1000, "dot-size", squares);
    fill(o.radius, perShorterSide(4, width, height), 1000, "radius", rounds);
    fill(o.spacing, perShorterSide(3, width, height), 1000, "spacing", rounds);
    // Splashes have a fixed footprint, so the same density of them takes a
    // count in proportion to the area.
    const double area = double(width) * double(height) / (480.0 * 320.0);
    fill(o.maxDrops, std::max<int64_t>(24, std::llround(96 * area)), 32768, "max-drops", ripples);
    return notes;
}

}  // namespace qtp::render
