// A dot's pixels clipped to what may be painted: columns 1 to width - 1 and
// rows 1 to height - 1.
#ifndef QTP_EFFECTS_DOTS_CLIP_H
#define QTP_EFFECTS_DOTS_CLIP_H

#include <stdint.h>

// Bounds are inclusive; empty when lo > hi. Clipped to a picture, both fit
// in 32 bits, which the painters keep to: on the 32-bit builds a pair of
// 64-bit bounds takes four of the CPU's few registers.
struct Span {
    intptr_t lo, hi;
};

// The reach either side of a centre inside the picture (0 <= centre <
// limit), within 1 to limit - 1, for a reach of at least -1 (empty).
// Compared, not added, so that no reach overflows.
static inline Span clipSpan(intptr_t centre, intptr_t reach, intptr_t limit) {
    return {reach >= centre ? 1 : centre - reach, reach > limit - 1 - centre ? limit - 1 : centre + reach};
}

#endif
