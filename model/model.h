// An executable model of the module's effects, written from their rules and
// independently of effects/: the random sequence, dot placement and painting,
// the splash and the whole ripple frame in the plain loop order. The tests
// and the fuzz target hold the module to it call by call. It runs over raw
// words so that the caller may pass one array in several roles, as the
// module's callers may, and it is portable C++ (no vector intrinsics, 32-bit
// hosts included) so that every build runs it.
#ifndef QTP_MODEL_MODEL_H
#define QTP_MODEL_MODEL_H

#include <cstdint>
#include <cstring>

namespace qtp::model {

// Heights are floats kept as raw words.
inline float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Whether a height word is not a number, whatever its sign and payload: the
// one place where builds may differ in the bits they leave.
inline bool isNaNBits(uint32_t u) { return (u & 0x7F800000u) == 0x7F800000u && (u & 0x007FFFFFu) != 0; }

// --- the random sequence ------------------------------------------------------

// The sequence every thread starts afresh at state 1. The step is affine with
// an odd multiplier, so it is a bijection of the 32-bit states and can be
// stepped backwards as well as forwards, by any count at once.
struct Random {
    static constexpr uint32_t kMultiplier = 214013u;
    static constexpr uint32_t kIncrement = 2531011u;

    uint32_t state = 1;

    int32_t next() {
        state = state * kMultiplier + kIncrement;
        return draw();
    }
    // The number the last step answered, or would have answered at state 1.
    int32_t draw() const { return static_cast<int32_t>((state >> 16) & 0x7FFFu); }
    // Moves the state on by n steps, or back by -n; O(log |n|).
    void step(int64_t n);
    // The state n steps on (back when negative), this one left alone.
    Random stepped(int64_t n) const {
        Random r = *this;
        r.step(n);
        return r;
    }
    // How many steps lead from state 1 to this state, counted up to `limit`;
    // -1 when the state is further than that.
    int64_t drawsSinceStart(int64_t limit) const;
    bool operator==(const Random &o) const { return state == o.state; }
    bool operator!=(const Random &o) const { return state != o.state; }
};

// --- dots -------------------------------------------------------------------

// No draw exceeds 32767, so a coordinate beyond it is never drawn.
constexpr int64_t kDrawLimit = 32768;

enum class DotShape { Square, Round };

// The stride and the reach of a dot: square dots take both from dotSize,
// round dots take the reach from radius and the stride from spacing.
struct DotCall {
    DotShape shape;
    int32_t size;  // dotSize, or radius
    int32_t spacing;  // round dots only
    int64_t stride() const { return 8 * int64_t{shape == DotShape::Square ? size : spacing}; }
};

uint32_t dotColour(DotShape shape, uint32_t sourcePixel);

// Dot placement that could never end is refused by the module; this is the
// condition it refuses, with the stride as a 64-bit value.
bool placementEndless(int32_t width, int32_t height, int64_t stride);

// Runs the placement loops, handing each dot centre to dot(x, y) in order.
// Answers the number of dots, or -1 once more than maxDots were placed (a
// placement the module ought to have refused or that never ends).
template <typename Dot>
int64_t placeDots(Random &rng, int32_t width, int32_t height, int64_t stride, Dot &&dot, int64_t maxDots = 50'000'000) {
    // Fewer than three rows: the inner loop never runs, so however far the
    // outer counter steps nothing is drawn.
    if (width < 3 || height < 3) return 0;
    int64_t dots = 0;
    int64_t x = 1;
    while (x <= int64_t{width} - 2) {
        int64_t y = 1;
        while (y <= int64_t{height} - 2) {
            const int32_t cx = rng.next() % width;
            const int32_t cy = rng.next() % height;
            dot(cx, cy);
            if (++dots > maxDots) return -1;
            x = cx;
            y = int64_t{cy} + stride;
        }
        x += stride;
    }
    return dots;
}

// One dot centred at (x, y): its colour read first, then its pixels inside
// columns and rows 1 and on painted. `src` may be `dst`.
void paintDot(const DotCall &call, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, int32_t x,
              int32_t y);

// A whole dot call after its checks have passed: what it leaves in `dst`,
// painted from `src` (which may be `dst`). Answers the dot count, or -1 when
// the placement would not end (which the module refuses up front).
int64_t dotsFrame(const DotCall &call, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height, Random &rng);

// --- ripples ------------------------------------------------------------------

// The damping factor: the float nearest 0.9, not the double.
constexpr double kDamping = 0.89999997615814208984375;

// Splashes a ripple call makes, given the first number it drew.
int32_t splashCount(int32_t firstDraw, int32_t maxDrops);

struct Splash {
    int32_t cx;
    int32_t rowDraw;  // the row is this modulo the height, once there is one
    int32_t strength;
};

// Draws one splash's three numbers.
Splash drawSplash(Random &rng, int32_t width);

// Writes a splash into the older state; with no rows it writes nothing.
void applySplash(uint32_t *previous, int32_t width, int32_t height, const Splash &s);

// The float stored for a splash of strength s at squared distance q.
float splashValue(int32_t strength, int32_t q);

// The propagation, exchange and render steps, each alone, over raw words.
void propagate(uint32_t *previous, const uint32_t *current, int32_t width, int32_t height);
void exchange(uint32_t *previous, uint32_t *current, int32_t width, int32_t height);
void render(const uint32_t *src, uint32_t *dst, const uint32_t *heights, int32_t width, int32_t height);

// A whole ripple frame after its checks have passed, every step in the plain
// loop order, on arrays that may be one and the same.
void rippleFrame(const uint32_t *src, uint32_t *dst, uint32_t *previous, uint32_t *current, int32_t width,
                 int32_t height, int32_t maxDrops, Random &rng);

// A real number to an integer as the frame converts: truncated to 64 bits,
// the low 32 kept; not a number, or beyond 64 bits, gives 0.
int32_t toInt32(double v);

}  // namespace qtp::model

#endif
