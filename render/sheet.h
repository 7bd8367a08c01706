// The ripples' contact sheet: a dozen frames at a glance, each tile the
// frame reduced by averaging, labelled with its number.
#ifndef QTP_RENDER_SHEET_H
#define QTP_RENDER_SHEET_H

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace qtp::render {

constexpr uint32_t kSheetBackground = 0xFF1E1E1Eu;

struct SheetLayout {
    uint32_t scale, tiles, columns, rows, tileWidth, tileHeight, font, labelHeight;
    uint64_t width, height;
    std::vector<int32_t> frames;  // shown, in order
};

// The sheet of `width` x `height` frames as the options ask for it.
SheetLayout sheetLayout(const Options &o, uint32_t width, uint32_t height);

// Draws the frame numbered `number` as tile `index` of `sheet`.
void placeTile(std::vector<uint32_t> &sheet, const SheetLayout &s, uint32_t index, const uint32_t *frame,
               uint32_t width, uint32_t height, int32_t number);

}  // namespace qtp::render

#endif
