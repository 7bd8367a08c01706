// Painting one dot of the dot effects, clipped to what may be painted:
// columns 1 to width - 1 and rows 1 to height - 1. The colour is fixed
// before the dot is painted, so the order of its pixels is free.
#ifndef QTP_EFFECTS_DOTS_H
#define QTP_EFFECTS_DOTS_H

#include <stdint.h>

// A square of edge 2 x half + 1 around (x, y); nothing when half < 0.
void squareDotReference(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                        uint32_t colour);
void squareDotRows(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                   uint32_t colour);

// The pixels whose squared offset from (x, y), exact in 64 bits, is below
// radius x radius; nothing when radius <= 0.
void roundDotReference(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                       uint32_t colour);
void roundDotSpans(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour);

// Round dots a batch at a time: the batch's dots in their order, one band of
// rows after another. The same pixels as painting each dot in turn, since
// bands are disjoint and each band sees the dots in order.
struct PlacedDot {
    int32_t x, y;
    uint32_t colour;
};
constexpr int kDotBatch = 2048;  // 24 KB of the caller's stack
void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots,
                   int count);

// Whether this build paints round dots in batches; only the fast paths do.
bool roundDotsBatched();

// The ones this build paints with.
void paintSquareDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                    uint32_t colour);
void paintRoundDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                   uint32_t colour);

#endif
