// Painting the dots of the dot effects, clipped to what may be painted:
// columns 1 to width - 1 and rows 1 to height - 1. The colour is fixed
// before the dot is painted, so the order of its pixels is free.
#ifndef QTP_EFFECTS_DOTS_H
#define QTP_EFFECTS_DOTS_H

#include <stdint.h>

// A square of edge 2 x half + 1 around (x, y); nothing when half < 0.
void squareDotReference(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half,
                        uint32_t colour);
void squareDotRows(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour);

// The pixels whose squared offset from (x, y), exact in 64 bits, is below
// radius x radius; nothing when radius <= 0.
void roundDotReference(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius,
                       uint32_t colour);
void roundDotSpans(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius, uint32_t colour);

// A round dot's colour: the source pixel under its centre with alpha bits
// 24-30 set.
static inline uint32_t roundDotColour(const uint32_t *src, int32_t width, int32_t x, int32_t y) {
    return src[x + int64_t(y) * width] | 0x7F000000u;
}

// How a build paints the round dots of one call.
enum class RoundDotPainter {
    Pixels,  // each dot in turn, pixel by pixel (the plain loops)
    Runs,  // each dot in turn, row by row as runs
    Bands,  // a batch of dots at a time, band by band of rows, as runs
    LastToFirst,  // from the last dot to the first, each pixel at most once
};

// The painter this build uses for a call whose source and destination share
// memory or not, at this width, radius and spacing. Painting the dots out of
// order is invisible only when no pixel a dot reads can have been painted by
// an earlier one; last to first needs a coverage row of the picture's width
// on the stack, and pays only where dots overlap many times. How often they
// overlap grows with (radius / spacing) squared; measured at 1920x1080, last
// to first draws level with the bands at radius 20, spacing 1, wins clearly
// at radius 50, spacing 1, and loses at radius 20, spacing 2 and below
// radius 20, so it takes a radius of at least 20 x spacing.
RoundDotPainter roundDotPainterFor(bool sharedMemory, int32_t width, int32_t radius, int32_t spacing);
constexpr int32_t kCoverageWords = 4096;  // 32 KB of the caller's stack
constexpr int32_t kLastToFirstMaxWidth = kCoverageWords * 64;
constexpr int32_t kLastToFirstRadiusPerSpacing = 20;

// Round dots a batch at a time: the batch's dots in their order, one band of
// rows after another. The same pixels as painting each dot in turn, since
// bands are disjoint and each band sees the dots in order.
struct PlacedDot {
    int32_t x, y;
    uint32_t colour;
};
constexpr int kDotBatch = 2048;  // 24 KB of the caller's stack
void roundDotBands(uint32_t *dst, int32_t width, int32_t height, int32_t radius, const PlacedDot *dots, int count);

// All round dots of one call with the random source from the calling
// thread's state, source and destination apart: a forward pass that only
// draws finds how many dots there are and the state the call leaves; then
// bands of rows are painted each from the last dot to the first, stepping
// the random source backwards, painting only pixels no later dot covers.
// The same destination and state as placing and painting dot after dot.
void roundDotsLastToFirst(const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, int64_t stride,
                          int32_t radius);

// The ones this build paints with.
void paintSquareDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour);
void paintRoundDot(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius, uint32_t colour);

#endif
