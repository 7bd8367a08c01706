// The memory a run needs, planned before anything is allocated: what the
// picture and the module's objects take, how many encoders work at once and
// how many frames wait for them, and what the encoded animation may hold.
// The plan keeps the whole run within --max-memory, or refuses the picture.
#ifndef QTP_RENDER_BUDGET_H
#define QTP_RENDER_BUDGET_H

#include <cstdint>
#include <string>

#include "options.h"

namespace qtp::render {

struct Plan {
    unsigned backlog;  // frames copied for the encoders and waiting
    uint64_t capacity;  // what the encoding jobs at work may hold together
    uint64_t animationBytes;  // what the encoded animation frames may hold
    // The encoders that may work at once, when --max-memory makes them fewer
    // than the threads they have; 0 when it does not.
    unsigned slowedTo;
};

// The most an encoding job holds, its copy of the picture included: a PNG
// file of `pixels` deflated on `threads` threads, or a frame of the
// animation.
uint64_t pngJobBytes(uint64_t pixels, bool alpha, unsigned threads);
uint64_t webpJobBytes(uint64_t pixels, bool lossless);

// Throws an Error naming the picture (`name`) when the module cannot take a
// picture of this size, or naming --max-memory and what would do when the
// run could not keep within it.
Plan planRun(const Options &o, const std::string &name, uint32_t width, uint32_t height);

}  // namespace qtp::render

#endif
