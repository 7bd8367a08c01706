// The ripple frame's wave steps written as loops in their defined order:
// propagation column by column, exchange, render row by row. Arithmetic is
// in double precision in the written order, each stored height rounded to
// single precision.
#include <utility>

#include "pixels.h"
#include "ripples.h"

namespace {

inline double height(const uint32_t *buffer, int64_t i)
{
    return floatFromBits(buffer[i]);
}

// Only P is written, so the column order shows only where P and C share memory. The outermost
// cells keep their old heights.
void propagate(uint32_t *P, const uint32_t *C, int32_t w, int32_t h)
{
    const double damping = floatFromBits(kDampingBits);
    for (int32_t x = 1; x <= w - 2; ++x) {
        for (int32_t y = 1; y <= h - 2; ++y) {
            const int64_t i = x + int64_t(y) * w;
            // Side neighbours weigh 1 and diagonals 1/2, 6 in all: with every height 1, the step
            // gives 6/4 - 1 = 0.5 before damping.
            const double v = height(C, i + 1) + height(C, i - 1) + height(C, i + w) + height(C, i - w) +
                             height(C, i - 1 - w) / 2 + height(C, i - 1 + w) / 2 +
                             height(C, i + 1 - w) / 2 + height(C, i + 1 + w) / 2;
            P[i] = bitsFromFloat(static_cast<float>(v / 4 - height(P, i)));
            // Damping reads back the stored single, so each height is rounded twice; merging the
            // two steps could change bits.
            P[i] = bitsFromFloat(static_cast<float>(height(P, i) * damping));
        }
    }
}

void exchange(uint32_t *P, uint32_t *C, int64_t cells)
{
    for (int64_t i = 0; i < cells; ++i) std::swap(P[i], C[i]);
}

void render(uint32_t *D, const uint32_t *S, const uint32_t *H, int32_t w, int32_t h)
{
    const int64_t cells = int64_t(w) * h;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int64_t i = x + int64_t(y) * w;
            // This also keeps the neighbour reads below inside H.
            if (!(x > 1 && x < w - 1 && y > 1 && y < h - 1)) {
                D[i] = S[i];
                continue;
            }
            const double here = height(H, i);
            float dx = static_cast<float>(((here - height(H, i - 1)) + (height(H, i + 1) - here)) * 64);
            // The shift rounds down: 63 gives 0, but -1 gives -1.
            const int32_t vd = truncateToInt32((here - height(H, i - w)) + (height(H, i + w) - here));
            float dy = static_cast<float>(vd >> 6);
            if (dx < -2) dx = -2;
            if (dx > 2) dx = 2;
            // NaN passes both clamps, since its comparisons are false.
            if (dx != dx) dx = -2;  // not a number
            if (dy < -2) dy = -2;
            if (dy > 2) dy = 2;
            const int32_t t = truncateToInt32((double(y) + dy) * double(w) + (double(x) + dx));
            // From row h - 2, a dy of 2 lands past the last row, so the cell keeps its own pixel.
            D[i] = t >= 0 && t < cells ? S[t] : S[i];
        }
    }
}

}  // namespace

void rippleWavesReference(const RippleFrame &f)
{
    propagate(f.previous, f.current, f.width, f.height);
    const int64_t cells = int64_t(f.width) * f.height;
    // After the exchange, previous holds the heights that were current on entry, so render shows
    // those and the new wave waits in current.
    exchange(f.previous, f.current, cells > 0 ? cells : 0);
    render(f.dst, f.src, f.previous, f.width, f.height);
}
