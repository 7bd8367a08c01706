// Painting the dots of the dot effects, clipped to what may be painted:
// columns 1 to width - 1 and rows 1 to height - 1. The colour is fixed
// before the dot is painted, so the order of its pixels is free.
#ifndef QTP_EFFECTS_DOTS_H
#define QTP_EFFECTS_DOTS_H

#include <stdint.h>

// The pictures of one accepted call: the source, only read, the destination,
// painted in place, and their rows. The painters see nothing of the VM.
struct DotFrame {
    const uint32_t *src;
    uint32_t *dst;
    int32_t width;
    int32_t height;
};

// Whether source and destination share any pixel of their rows; the
// painters read and write nothing past them.
static inline bool sharesMemory(const DotFrame &f) {
    const uintptr_t src = reinterpret_cast<uintptr_t>(f.src), dst = reinterpret_cast<uintptr_t>(f.dst);
    const uintptr_t bytes = f.width > 0 && f.height > 0 ? uintptr_t(f.width) * uintptr_t(f.height) * 4 : 0;
    return src < dst + bytes && dst < src + bytes;
}

// All the dots of one call, placed from the calling thread's random
// sequence and painted by the painter this build takes for the call
// (dispatch.cpp): every painter leaves what the pixel loops leave, dot after
// dot.
void paintSquareDots(const DotFrame &f, int64_t stride, int32_t half);

// How a build paints the round dots of one call.
enum class RoundDotPainter {
    Plain,  // each dot in turn, pixel by pixel (the plain loops)
    InOrder,  // each dot in turn, row by row as runs
    LastToFirst,  // from the last dot to the first, each pixel at most once
};

// Answers the painter it took.
RoundDotPainter paintRoundDots(const DotFrame &f, int64_t stride, int32_t radius, int32_t spacing);

// The dots' colours: the source pixel under the centre with alpha byte 0x0F
// (square dots) or with alpha bits 24-30 set (round dots).
static inline uint32_t squareDotColour(const uint32_t *src, int32_t width, int32_t x, int32_t y) {
    return (src[x + intptr_t(y) * width] & 0x00FFFFFFu) | 0x0F000000u;
}
static inline uint32_t roundDotColour(const uint32_t *src, int32_t width, int32_t x, int32_t y) {
    return src[x + intptr_t(y) * width] | 0x7F000000u;
}

// One dot. A square of edge 2 x half + 1 around (x, y); nothing when half < 0.
void squareDotPlain(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour);
void squareDotRows(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t half, uint32_t colour);

// The pixels whose squared offset from (x, y), exact in 64 bits, is below
// radius x radius; nothing when radius <= 0.
void roundDotPlain(uint32_t *dst, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius, uint32_t colour);

// The fast painters of a call's round dots (builds with fast kernels only).
//
// Dot after dot, each in the colour its centre has when its turn comes, so
// source and destination may share memory; the source pixel and the rows of
// the dots a few places on are fetched while one is painted.
void roundDotsInOrder(const DotFrame &f, int64_t stride, int32_t radius);

// For a source apart from the destination: a forward pass that only draws
// finds how many dots there are and the state the call leaves; then bands of
// rows are painted each from the last dot to the first, stepping the random
// source backwards, painting only pixels no later dot covers. The same
// destination and state as placing and painting dot after dot. A band's
// coverage is one bit a pixel in kCoverageBytes on the stack (coverage.h);
// a row of the picture must fit in it.
constexpr int32_t kCoverageBytes = 16384;
constexpr int32_t kLastToFirstMaxWidth = kCoverageBytes * 8;
void roundDotsLastToFirst(const DotFrame &f, int64_t stride, int32_t radius);

#endif
