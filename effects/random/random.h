// The random source all three effects draw from: a 32-bit linear
// congruential generator answering bits 16 to 30 of its state. One state per
// thread, starting at 1 and never reseeded.
#ifndef QTP_EFFECTS_RANDOM_H
#define QTP_EFFECTS_RANDOM_H

#include <stdint.h>

// 0 to 32767; advances the calling thread's state, which starts at 1.
int32_t nextRandom(void);

// The calling thread's state, for code that steps a copy of it: read once,
// stepped locally, written back once.
uint32_t readRandomState(void);
void writeRandomState(uint32_t state);

// One step of the generator, with an odd multiplier so that a step can be
// undone; and the number a state answers.
constexpr uint32_t kRandomMultiplier = 214013u;
constexpr uint32_t kRandomIncrement = 2531011u;
static inline uint32_t randomStep(uint32_t state) { return state * kRandomMultiplier + kRandomIncrement; }
static inline int32_t randomDraw(uint32_t state) { return static_cast<int32_t>((state >> 16) & 0x7FFFu); }
// The multiplier's inverse modulo 2^32, by Newton's iteration (each step
// doubles the bits that are right; an odd m is its own inverse to 3 bits).
constexpr uint32_t inverseModulo32(uint32_t m) {
    uint32_t x = m;
    for (int k = 0; k < 5; ++k) x *= 2u - m * x;
    return x;
}
static_assert(kRandomMultiplier * inverseModulo32(kRandomMultiplier) == 1u, "no inverse");
static inline uint32_t randomStepBack(uint32_t state) {
    return (state - kRandomIncrement) * inverseModulo32(kRandomMultiplier);
}

#endif
