#include "sheet.h"

#include <algorithm>
#include <iterator>

namespace qtp::render {

namespace {

constexpr uint32_t kSheetLabel = 0xFFDCDCDCu;
constexpr uint32_t kSheetGap = 4;

// The reduction when --sheet-scale is not given: tiles of about 240 pixels,
// never under 160 (or the whole width when narrower).
uint32_t autoSheetScale(uint32_t width) {
    if (width <= 160) return 1;
    const uint32_t scale = std::max<uint32_t>(1, (width + 120) / 240);
    return std::min(scale, width / 160);  // a tile stays at least 160 wide
}

// The frames shown, rising, the last frame always among them.
std::vector<int32_t> sheetFrames(int32_t frames, int32_t every) {
    std::vector<int32_t> shown;
    if (every > 0) {
        for (int32_t f = every; f <= frames; f += every) shown.push_back(f);
        if (shown.empty() || shown.back() != frames) shown.push_back(frames);
        return shown;
    }
    // Evenly spread, the k-th of n at the rounded k/n of the way.
    const int32_t n = std::min<int32_t>(12, frames);
    for (int32_t k = 1; k <= n; ++k) shown.push_back(int32_t((int64_t(k) * frames + n / 2) / n));
    return shown;
}

// Glyphs of 5x7 pixels, a row of five bits each, for the tile labels.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'f', {6, 9, 8, 28, 8, 8, 8}},     {'r', {0, 0, 22, 25, 16, 16, 16}},
    {'a', {0, 0, 14, 1, 15, 17, 15}},    {'m', {0, 0, 26, 21, 21, 17, 17}}, {'e', {0, 0, 14, 17, 31, 16, 14}},
};

void drawLabel(std::vector<uint32_t> &sheet, const SheetLayout &s, size_t left, size_t top, const std::string &text) {
    size_t x = left;
    for (char c : text) {
        const Glyph *g = std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const Glyph &k) { return k.c == c; });
        if (g != std::end(kGlyphs))
            for (uint32_t row = 0; row < 7 * s.font; ++row)
                for (uint32_t col = 0; col < 5 * s.font; ++col)
                    if (x + col < left + s.tileWidth && (g->rows[row / s.font] >> (4 - col / s.font) & 1))
                        sheet[(top + row) * s.width + x + col] = kSheetLabel;
        x += 6 * s.font;
    }
}

}  // namespace

SheetLayout sheetLayout(const Options &o, uint32_t width, uint32_t height) {
    SheetLayout s;
    s.scale = o.sheetScale ? uint32_t(o.sheetScale) : autoSheetScale(width);
    s.frames = sheetFrames(o.frames, o.sheetEvery);
    s.tiles = uint32_t(s.frames.size());
    s.columns = std::min<uint32_t>(uint32_t(o.sheetColumns), s.tiles);
    s.rows = (s.tiles + s.columns - 1) / s.columns;
    s.tileWidth = std::max<uint32_t>(1, width / s.scale);
    s.tileHeight = std::max<uint32_t>(1, height / s.scale);
    s.font = s.tileWidth >= 120 ? 2 : 1;
    s.labelHeight = 9 * s.font + 2;  // below each tile: "frame N"
    s.width = uint64_t(s.columns) * s.tileWidth + (s.columns + 1) * uint64_t(kSheetGap);
    s.height = uint64_t(s.rows) * (s.tileHeight + s.labelHeight) + (s.rows + 1) * uint64_t(kSheetGap);
    return s;
}

// Each tile pixel is the average of the scale x scale block under it.
void placeTile(std::vector<uint32_t> &sheet, const SheetLayout &s, uint32_t index, const uint32_t *frame,
               uint32_t width, uint32_t height, int32_t number) {
    const uint32_t scale = s.scale;
    const uint32_t bw = std::min(scale, width), bh = std::min(scale, height);
    const size_t left = kSheetGap + (index % s.columns) * (s.tileWidth + kSheetGap);
    const size_t top = kSheetGap + (index / s.columns) * (s.tileHeight + s.labelHeight + kSheetGap);
    for (uint32_t ty = 0; ty < s.tileHeight; ++ty) {
        for (uint32_t tx = 0; tx < s.tileWidth; ++tx) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t y = ty * bh; y < ty * bh + bh; ++y)
                for (uint32_t x = tx * bw; x < tx * bw + bw; ++x) {
                    const uint32_t p = frame[size_t(y) * width + x];
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            const uint32_t n = bw * bh;
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c) word |= ((sum[c] + n / 2) / n) << (8 * c);
            sheet[(top + ty) * s.width + left + tx] = word;
        }
    }
    drawLabel(sheet, s, left, top + s.tileHeight + s.font + 1, "frame " + std::to_string(number));
}
}  // namespace qtp::render
