// The ripple frame's wave steps written as loops in their defined order:
// propagation column by column, exchange, render row by row. Arithmetic is
// in double precision in the written order, each stored height rounded to
// single precision. Any of the four buffers may be the same memory, and
// these loops then give the defined result by construction.
#include <utility>

#include "arithmetic.h"
#include "ripples.h"
#include "ripples_cell.h"

namespace {

void propagate(uint32_t *P, const uint32_t *C, int32_t w, int32_t h) {
    if (w < 3 || h < 3) return;  // no cell to propagate; spares a wide, rowless frame its empty columns
    for (int32_t x = 1; x <= w - 2; ++x) {
        for (int32_t y = 1; y <= h - 2; ++y) {
            const int64_t i = x + int64_t(y) * w;
            P[i] = propagatedHeight(P, C, i, w);
        }
    }
}

void exchange(uint32_t *P, uint32_t *C, int64_t cells) {
    for (int64_t i = 0; i < cells; ++i) std::swap(P[i], C[i]);
}

void render(uint32_t *D, const uint32_t *S, const uint32_t *H, int32_t w, int32_t h) {
    const int64_t cells = int64_t(w) * h;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int64_t i = x + int64_t(y) * w;
            if (!(x > 1 && x < w - 1 && y > 1 && y < h - 1)) {
                D[i] = S[i];
                continue;
            }
            D[i] = renderedPixel(S, H, x, y, w, cells);
        }
    }
}

}  // namespace

void rippleWavesPlain(const RippleFrame &f) {
    propagate(f.previous, f.current, f.width, f.height);
    const int64_t cells = int64_t(f.width) * f.height;
    exchange(f.previous, f.current, cells > 0 ? cells : 0);
    render(f.dst, f.src, f.previous, f.width, f.height);
}
