#include "test_card.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace qtp::render {

namespace {

struct Rgb {
    double r, g, b;
};

double distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb hsv(double h, double s, double v) {  // h in turns, s and v in 0..1
    h = (h - std::floor(h)) * 6;
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    Rgb c[6] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return {c[sector].r * 255, c[sector].g * 255, c[sector].b * 255};
}

// What depends on one coordinate only, worked out once per sample column
// (the mountain ridges) or sample row (the reflection's stripes).
struct Column {
    double far, near;
};

Column columnAt(double x) {
    return {0.45 + 0.05 * std::sin(9 * x) + 0.025 * std::sin(23 * x + 1),
            0.52 + 0.035 * std::sin(13 * x + 2) + 0.015 * std::sin(41 * x)};
}

double stripeAt(double y, double horizon) {
    const double t = (y - horizon) / (1 - horizon);
    return std::sin(y * 170 + 8 * t * t) - (0.2 - 0.5 * t);  // positive on a stripe
}

constexpr double kHorizon = 0.60;

// One sample of the scene at (x, y), both in units of the picture's height;
// `wide` is width / height.
Rgb scene(double x, double y, double wide, const Column &column, double stripe) {
    const double pi = std::acos(-1.0);
    const double sunX = 0.68 * wide, sunY = 0.40, sunR = 0.14;
    Rgb c;

    if (y < kHorizon) {  // sky, dark blue overhead to orange at the horizon
        const double t = y / kHorizon;
        c = mix({25, 45, 120}, {250, 175, 105}, t * t);
        const double d = distance(x - sunX, y - sunY);
        if (d < sunR) c = d < sunR - 0.012 ? Rgb{255, 236, 130} : Rgb{255, 190, 60};
        // Two mountain ridges with hard edges against the sky and the sun.
        const double far = column.far, near = column.near;
        if (y > far) c = mix({105, 70, 135}, {70, 45, 100}, (y - far) / (kHorizon - far));
        if (y > near) c = {40, 28, 62};
    } else {  // sea, with the sun's reflection in horizontal stripes
        const double t = (y - kHorizon) / (1 - kHorizon);
        c = mix({35, 100, 150}, {8, 35, 75}, t);
        const double halfWidth = 0.05 + 0.15 * t;
        if (std::fabs(x - sunX) < halfWidth && stripe > 0) c = mix({255, 200, 110}, {230, 120, 60}, t);
    }

    // A colour wheel: hue round the centre, saturation outwards, black rim.
    {
        const double cx = 0.24, cy = 0.28, r = 0.2;
        const double d = distance(x - cx, y - cy);
        if (d < r) c = d > r - 0.01 ? Rgb{0, 0, 0} : hsv(std::atan2(y - cy, x - cx) / (2 * pi), d / r, 1);
    }
    // A checkerboard floating on the sea, in a red frame.
    {
        const double x0 = 0.06, x1 = 0.46, y0 = 0.66, y1 = 0.90, frame = 0.012;
        if (x >= x0 && x < x1 && y >= y0 && y < y1) {
            if (x < x0 + frame || x >= x1 - frame || y < y0 + frame || y >= y1 - frame) {
                c = {200, 20, 30};
            } else {
                const int cell = int(std::floor(x * 40)) + int(std::floor(y * 40));
                c = cell % 2 ? Rgb{245, 245, 245} : Rgb{15, 15, 15};
            }
        }
    }
    // A target of fine rings, alternately red and white.
    {
        const double cx = wide - 0.22, cy = 0.76, r = 0.14;
        const double d = distance(x - cx, y - cy);
        if (d < r) c = int(d / 0.014) % 2 ? Rgb{250, 250, 250} : Rgb{210, 30, 40};
    }
    // Colour bars along the bottom.
    if (y >= 0.94) {
        static const Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
        int i = int(x / wide * 8);
        c = bars[i < 0 ? 0 : i > 7 ? 7 : i];
    }
    return c;
}

uint32_t channel(double v) {
    const long n = std::lround(v);
    return uint32_t(n < 0 ? 0 : n > 255 ? 255 : n);
}

}  // namespace

Picture builtinPicture(uint32_t width, uint32_t height, unsigned threads) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(size_t(width) * height);
    const double unit = 1.0 / height, wide = double(width) / height;
    // Four samples a pixel smooth the edges without blurring the detail.
    static const double offsets[2] = {0.25, 0.75};
    std::vector<Column> columns(size_t(width) * 2);
    for (uint32_t x = 0; x < width; ++x)
        for (int i = 0; i < 2; ++i) columns[2 * x + i] = columnAt((x + offsets[i]) * unit);
    // Every pixel depends on its own position alone, so rows are shared out
    // among threads and give the same words in any order.
    auto rows = [&](uint32_t first, uint32_t step) {
        for (uint32_t y = first; y < height; y += step) {
            double stripes[2];
            for (int j = 0; j < 2; ++j) stripes[j] = stripeAt((y + offsets[j]) * unit, kHorizon);
            for (uint32_t x = 0; x < width; ++x) {
                Rgb sum{0, 0, 0};
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        const Rgb s = scene((x + offsets[i]) * unit, (y + offsets[j]) * unit, wide, columns[2 * x + i],
                                            stripes[j]);
                        sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
                    }
                p.pixels[size_t(y) * width + x] =
                    0xFF000000u | channel(sum.r / 4) << 16 | channel(sum.g / 4) << 8 | channel(sum.b / 4);
            }
        }
    };
    const uint64_t work = uint64_t(width) * height;
    if (work < (uint64_t(1) << 18) || threads == 0) threads = 1;
    std::vector<std::thread> pool;
    for (uint32_t t = 1; t < threads; ++t) pool.emplace_back(rows, t, threads);
    rows(0, threads);
    for (std::thread &t : pool) t.join();
    return p;
}

}  // namespace qtp::render
