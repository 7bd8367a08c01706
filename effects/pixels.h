// What the three effects share: fetching and checking pixel arrays and height
// buffers, image geometry, the random source and the integer rules.
//
// All effect memory is reached as 32-bit words through uint32_t pointers,
// heights included (their float bits are converted on load and store). The
// caller may pass one object in several roles, so a pixel array can also be
// a height buffer; one element type keeps every such overlap well defined.
#ifndef QTP_EFFECTS_PIXELS_H
#define QTP_EFFECTS_PIXELS_H

#include <stdint.h>
#include <string.h>

#include "interpreter_proxy.h"

// --- random source -----------------------------------------------------------

// 0 to 32767; advances the calling thread's state, which starts at 1.
int32_t nextRandom(void);

// The calling thread's state, for code that steps a copy of it: read once,
// stepped locally, written back once.
uint32_t readRandomState(void);
void writeRandomState(uint32_t state);

// One step of the generator, a linear congruential one with an odd
// multiplier, so a step can be undone; and the number a state answers.
constexpr uint32_t kRandomMultiplier = 214013u;
constexpr uint32_t kRandomIncrement = 2531011u;
static inline uint32_t randomStep(uint32_t state)
{
    return state * kRandomMultiplier + kRandomIncrement;
}
static inline int32_t randomDraw(uint32_t state)
{
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}
// The multiplier's inverse modulo 2^32, by Newton's iteration (each step
// doubles the bits that are right; an odd m is its own inverse to 3 bits).
constexpr uint32_t inverseModulo32(uint32_t m)
{
    uint32_t x = m;
    for (int k = 0; k < 5; ++k) x *= 2u - m * x;
    return x;
}
static_assert(kRandomMultiplier * inverseModulo32(kRandomMultiplier) == 1u, "no inverse");
static inline uint32_t randomStepBack(uint32_t state)
{
    return (state - kRandomIncrement) * inverseModulo32(kRandomMultiplier);
}

// --- integer rules -----------------------------------------------------------

// Truncating division, defined for every divisor but 0: the one overflowing
// case, INT32_MIN / -1, wraps to INT32_MIN.
static inline int32_t quotient(int32_t a, int32_t b)
{
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

// Truncation toward zero to 64 bits, keeping the low 32; a NaN, or a value
// whose integer part does not fit in 64 bits, gives 0.
static inline int32_t truncateToInt32(double v)
{
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

// --- argument checks ---------------------------------------------------------

// The pixel-array check: the object must hold 32-bit words. Answers its first
// element, or null once the call has failed (nothing is fetched then).
uint32_t *pixelArrayCheck(sqInt oop);

// The same for a height buffer, which may be a word or a byte object.
uint32_t *heightBufferCheck(sqInt oop);

// Whether a height buffer holds at least `cells` 32-bit elements: a word
// object counts words, a byte object whole groups of four bytes.
bool heightBufferHolds(sqInt oop, int64_t cells);

// Whether the dot placement loops can end for this image and stride. A stride
// of 0 or less never steps a counter past the image, and a draw never exceeds
// 32767, so some sizes never end; those calls fail instead.
bool dotPlacementEnds(int32_t width, int32_t height, int64_t stride);

// --- geometry and dot placement ------------------------------------------------

// Random dot centres, stepping the placement counters by `stride`: every dot
// is a fresh random point (x drawn first) written into the counters, and the
// stride is then added to the drawn values. Counters are 64-bit so that a
// large stride cannot wrap them. Calls paint(x, y) for each dot in turn,
// drawing each number by draw().
template <typename Draw, typename Paint>
static inline void placeDotsDrawing(Draw draw, int32_t width, int32_t height, int64_t stride, Paint paint)
{
    if (width < 3 || height < 3) return;  // no draw can happen
    for (int64_t x = 1; x <= int64_t(width) - 2; x += stride) {
        for (int64_t y = 1; y <= int64_t(height) - 2; y += stride) {
            const int32_t cx = draw() % width;
            const int32_t cy = draw() % height;
            paint(cx, cy);
            x = cx;
            y = cy;
        }
    }
}

// The same from the calling thread's random sequence.
template <typename Paint>
static inline void placeDots(int32_t width, int32_t height, int64_t stride, Paint paint)
{
    placeDotsDrawing(nextRandom, width, height, stride, paint);
}

// A dot's pixels clipped to what may be painted: columns 1 to width - 1 and
// rows 1 to height - 1. Bounds are inclusive; empty when lo > hi.
struct Span {
    int64_t lo, hi;
};

static inline Span clipSpan(int64_t centre, int64_t reach, int32_t limit)
{
    const int64_t lo = centre - reach, hi = centre + reach;
    return {lo < 1 ? 1 : lo, hi > int64_t(limit) - 1 ? int64_t(limit) - 1 : hi};
}

// --- height words ------------------------------------------------------------

static inline float floatFromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static inline uint32_t bitsFromFloat(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

#endif
