// A dot's pixels clipped to what may be painted: columns 1 to width - 1 and
// rows 1 to height - 1.
#ifndef QTP_EFFECTS_DOTS_CLIP_H
#define QTP_EFFECTS_DOTS_CLIP_H

#include <stdint.h>

// Bounds are inclusive; empty when lo > hi.
struct Span {
    int64_t lo, hi;
};

// The reach either side of centre, within 1 to limit - 1.
static inline Span clipSpan(int64_t centre, int64_t reach, int32_t limit) {
    const int64_t lo = centre - reach, hi = centre + reach;
    return {lo < 1 ? 1 : lo, hi > int64_t(limit) - 1 ? int64_t(limit) - 1 : hi};
}

#endif
