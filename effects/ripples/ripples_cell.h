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

// The new previousHeights word of propagated cell i. Everything is read
// before the caller stores, so P and C may be the same buffer.
static inline uint32_t propagatedHeight(const uint32_t *P, const uint32_t *C, int64_t i, int32_t w) {
    const double damping = floatFromBits(kDampingBits);
    const double v = heightAt(C, i + 1) + heightAt(C, i - 1) + heightAt(C, i + w) + heightAt(C, i - w) +
                     heightAt(C, i - 1 - w) / 2 + heightAt(C, i - 1 + w) / 2 + heightAt(C, i + 1 - w) / 2 +
                     heightAt(C, i + 1 + w) / 2;
    const float undamped = static_cast<float>(v / 4 - heightAt(P, i));
    return bitsFromFloat(static_cast<float>(double(undamped) * damping));
}

// The destination word of interior pixel (x, y), whose heights are H.
static inline uint32_t renderedPixel(const uint32_t *S, const uint32_t *H, int32_t x, int32_t y, int32_t w,
                                     int64_t cells) {
    const int64_t i = x + int64_t(y) * w;
    const double here = heightAt(H, i);
    float dx = static_cast<float>(((here - heightAt(H, i - 1)) + (heightAt(H, i + 1) - here)) * 64);
    const int32_t vd = truncateToInt32((here - heightAt(H, i - w)) + (heightAt(H, i + w) - here));
    float dy = static_cast<float>(vd >> 6);
    if (dx < -2) dx = -2;
    if (dx > 2) dx = 2;
    if (dx != dx) dx = -2;  // not a number
    if (dy < -2) dy = -2;
    if (dy > 2) dy = 2;
    const int32_t t = truncateToInt32((double(y) + dy) * double(w) + (double(x) + dx));
    return t >= 0 && t < cells ? S[t] : S[i];
}

#endif
