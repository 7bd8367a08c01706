// One cell of a ripple frame: the propagated height and the rendered pixel,
// written once so that the plain loops and the edges of the vector rows
// cannot drift apart by a bit. Internal linkage, here and in every header
// of effects/ with inline code: a vector file compiles its copy for its own
// instruction set, which must never become the copy another file's code
// calls.
#ifndef QTP_EFFECTS_RIPPLES_CELL_H
#define QTP_EFFECTS_RIPPLES_CELL_H

#include <stdint.h>

#include "arithmetic.h"
#include "ripples.h"

static inline double heightAt(const uint32_t *buffer, int64_t i) { return floatFromBits(buffer[i]); }

// The new previousHeights word of a propagated cell, from the three rows of
// currentHeights around it (u, c and d, each at the cell's column) and its
// own previousHeights word p. Everything is read before the caller stores.
static inline uint32_t propagatedFrom(const uint32_t *u, const uint32_t *c, const uint32_t *d, uint32_t p) {
    const double damping = floatFromBits(kDampingBits);
    const double v = heightAt(c, 1) + heightAt(c, -1) + heightAt(d, 0) + heightAt(u, 0) + heightAt(u, -1) / 2 +
                     heightAt(d, -1) / 2 + heightAt(u, 1) / 2 + heightAt(d, 1) / 2;
    const float undamped = static_cast<float>(v / 4 - floatFromBits(p));
    return bitsFromFloat(static_cast<float>(double(undamped) * damping));
}

// The same for cell i of the whole buffers; P and C may be the same buffer.
static inline uint32_t propagatedHeight(const uint32_t *P, const uint32_t *C, int64_t i, int32_t w) {
    return propagatedFrom(C + i - w, C + i, C + i + w, P[i]);
}

// The destination word of interior pixel (x, y), from the three rows of
// heights around it (u, c and d, each at column x).
static inline uint32_t renderedFrom(const uint32_t *S, const uint32_t *u, const uint32_t *c, const uint32_t *d,
                                    int32_t x, int32_t y, int32_t w, int64_t cells) {
    const int64_t i = x + int64_t(y) * w;
    const double here = heightAt(c, 0);
    float dx = static_cast<float>(((here - heightAt(c, -1)) + (heightAt(c, 1) - here)) * 64);
    const int32_t vd = truncateToInt32((here - heightAt(u, 0)) + (heightAt(d, 0) - here));
    float dy = static_cast<float>(vd >> 6);
    if (dx < -2) dx = -2;
    if (dx > 2) dx = 2;
    if (dx != dx) dx = -2;  // not a number
    if (dy < -2) dy = -2;
    if (dy > 2) dy = 2;
    const int32_t t = truncateToInt32((double(y) + dy) * double(w) + (double(x) + dx));
    return t >= 0 && t < cells ? S[t] : S[i];
}

// The same for the pixel of the whole heights buffer H.
static inline uint32_t renderedPixel(const uint32_t *S, const uint32_t *H, int32_t x, int32_t y, int32_t w,
                                     int64_t cells) {
    const int64_t i = x + int64_t(y) * w;
    return renderedFrom(S, H + i - w, H + i, H + i + w, x, y, w, cells);
}

#endif
