#include "model.h"

#include <algorithm>
#include <cmath>

namespace qtp::model {

namespace {

// The multiplier's inverse modulo 2^32 by Newton's iteration: each round
// doubles the number of correct low bits, from 3 for any odd number.
constexpr uint32_t inverse(uint32_t a) {
    uint32_t x = a;
    for (int i = 0; i < 5; ++i) x *= 2u - a * x;
    return x;
}
constexpr uint32_t kInverse = inverse(Random::kMultiplier);
static_assert(Random::kMultiplier * kInverse == 1u, "the multiplier is odd, so it has an inverse");

// s -> a * s + c, applied n times, by squaring the map.
uint32_t affinePower(uint32_t state, uint32_t a, uint32_t c, uint64_t n) {
    uint32_t mulAll = 1, addAll = 0;  // the map so far: s -> mulAll * s + addAll
    while (n) {
        if (n & 1) {
            mulAll *= a;
            addAll = addAll * a + c;
        }
        c = c * a + c;  // the map composed with itself
        a *= a;
        n >>= 1;
    }
    return mulAll * state + addAll;
}

double at(const uint32_t *heights, int64_t i) { return floatOf(heights[i]); }

bool isNaN(float f) { return f != f; }

}  // namespace

void Random::step(int64_t n) {
    if (n >= 0) {
        state = affinePower(state, kMultiplier, kIncrement, static_cast<uint64_t>(n));
    } else {
        // One step back: s = (s' - c) / a, that is s' * a^-1 - c * a^-1.
        state = affinePower(state, kInverse, 0u - kIncrement * kInverse, 0u - static_cast<uint64_t>(n));
    }
}

int64_t Random::drawsSinceStart(int64_t limit) const {
    Random r;
    for (int64_t n = 0; n <= limit; ++n, r.next())
        if (r.state == state) return n;
    return -1;
}

// --- dots -------------------------------------------------------------------

uint32_t dotColour(DotShape shape, uint32_t p) {
    return shape == DotShape::Round ? (p | 0x7F000000u) : ((p & 0x00FFFFFFu) | 0x0F000000u);
}

bool placementEndless(int32_t width, int32_t height, int64_t stride) {
    if (width < 3) return false;
    if (height < 3) return stride <= 0;
    if (stride < 0) return true;
    return width > kDrawLimit + stride || height > kDrawLimit + stride;
}

void paintDot(const DotCall &call, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, int32_t x,
              int32_t y) {
    const uint32_t colour = dotColour(call.shape, src[x + int64_t{y} * width]);
    const int64_t reach = call.shape == DotShape::Round ? call.size : call.size >> 1;
    // Only the part of the dot inside columns and rows 1 and on is visited,
    // so a huge dot costs the image's area. Every pixel a dot paints takes
    // its one colour, so the order of the visits does not matter.
    const int64_t i0 = x - reach > 1 ? x - reach : 1, i1 = x + reach < width - 1 ? x + reach : width - 1;
    const int64_t j0 = y - reach > 1 ? y - reach : 1, j1 = y + reach < height - 1 ? y + reach : height - 1;
    if (i0 > i1 || j0 > j1) return;
    // A square dot paints every pixel visited. A round one paints, in each
    // row, the pixels with dx * dx + dy * dy < reach * reach: the whole row
    // when its farther end is inside, else |dx| up to the largest d whose
    // square is below reach * reach - dy * dy, a square root made exact by
    // integer steps. reach is below 2^30, so every square is exact in 64 bits.
    const int64_t farX = x - i0 > i1 - x ? x - i0 : i1 - x;
    for (int64_t j = j0; j <= j1; ++j) {
        uint32_t *row = dst + j * width;
        const int64_t dy = j - y, room = reach * reach - dy * dy;
        if (call.shape == DotShape::Square || farX * farX < room) {
            std::fill(row + i0, row + i1 + 1, colour);
            continue;
        }
        if (room <= 0) continue;
        auto d = static_cast<int64_t>(std::sqrt(static_cast<double>(room - 1)));
        while (d * d >= room) --d;
        while ((d + 1) * (d + 1) < room) ++d;
        const int64_t lo = x - d > i0 ? x - d : i0, hi = x + d < i1 ? x + d : i1;
        if (lo <= hi) std::fill(row + lo, row + hi + 1, colour);
    }
}

int64_t dotsFrame(const DotCall &call, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, Random &rng) {
    return placeDots(rng, width, height, call.stride(),
                     [&](int32_t x, int32_t y) { paintDot(call, src, dst, width, height, x, y); });
}

// --- ripples ------------------------------------------------------------------

int32_t toInt32(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

int32_t splashCount(int32_t firstDraw, int32_t maxDrops) {
    const int32_t k = firstDraw % maxDrops - 1;
    return k >> 1 > 0 ? k >> 1 : 0;
}

Splash drawSplash(Random &rng, int32_t width) {
    const int32_t cx = rng.next() % width;
    const int32_t rowDraw = rng.next();
    return {cx, rowDraw, rng.next() % 8};
}

float splashValue(int32_t strength, int32_t q) { return static_cast<float>(strength * (1.0 - q / 25.0)); }

// The footprint row by row: two columns either side at rows 4 away, three
// at rows 3 away, four on the five middle rows; never the centre.
void applySplash(uint32_t *previous, int32_t width, int32_t height, const Splash &s) {
    if (height == 0) return;
    const int32_t cy = s.rowDraw % height;
    for (int32_t oy = -4; oy <= 4; ++oy) {
        const int32_t side = oy == 4 || oy == -4 ? 2 : oy == 3 || oy == -3 ? 3 : 4;
        for (int32_t ox = -side; ox <= side; ++ox) {
            const int64_t px = int64_t{s.cx} + ox, py = int64_t{cy} + oy;
            if ((ox || oy) && px > 0 && py > 0 && px < width && py < height)
                previous[px + py * width] = bitsOf(splashValue(s.strength, ox * ox + oy * oy));
        }
    }
}

void propagate(uint32_t *p, const uint32_t *c, int32_t w, int32_t h) {
    // Without an inner row the outer loop does nothing, however wide.
    if (h < 3) return;
    for (int32_t x = 1; x <= w - 2; ++x)
        for (int32_t y = 1; y <= h - 2; ++y) {
            const int64_t i = x + int64_t{y} * w;
            const double v = at(c, i + 1) + at(c, i - 1) + at(c, i + w) + at(c, i - w) + at(c, i - 1 - w) / 2 +
                             at(c, i - 1 + w) / 2 + at(c, i + 1 - w) / 2 + at(c, i + 1 + w) / 2;
            p[i] = bitsOf(static_cast<float>(v / 4 - at(p, i)));
            p[i] = bitsOf(static_cast<float>(at(p, i) * kDamping));
        }
}

void exchange(uint32_t *p, uint32_t *c, int32_t w, int32_t h) {
    const int64_t cells = int64_t{w} * h;
    for (int64_t i = 0; i < cells; ++i) {
        const uint32_t t = p[i];
        p[i] = c[i];
        c[i] = t;
    }
}

void render(const uint32_t *s, uint32_t *d, const uint32_t *hts, int32_t w, int32_t h) {
    const int64_t cells = int64_t{w} * h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int64_t i = x + int64_t{y} * w;
            if (!(x > 1 && x < w - 1 && y > 1 && y < h - 1)) {
                d[i] = s[i];
                continue;
            }
            const double centre = at(hts, i);
            float dx = static_cast<float>(((centre - at(hts, i - 1)) + (at(hts, i + 1) - centre)) * 64);
            float dy = static_cast<float>(toInt32((centre - at(hts, i - w)) + (at(hts, i + w) - centre)) >> 6);
            if (dx < -2) dx = -2;
            if (dx > 2) dx = 2;
            if (dy < -2) dy = -2;
            if (dy > 2) dy = 2;
            if (isNaN(dx)) dx = -2;
            const int32_t t = toInt32((y + double{dy}) * w + (x + double{dx}));
            d[i] = t >= 0 && t < cells ? s[t] : s[i];
        }
}

void rippleFrame(const uint32_t *src, uint32_t *dst, uint32_t *previous, uint32_t *current, int32_t width,
                 int32_t height, int32_t maxDrops, Random &rng) {
    const int32_t splashes = splashCount(rng.next(), maxDrops);
    for (int32_t n = 0; n < splashes; ++n) applySplash(previous, width, height, drawSplash(rng, width));
    propagate(previous, current, width, height);
    exchange(previous, current, width, height);
    render(src, dst, previous, width, height);
}

}  // namespace qtp::model
