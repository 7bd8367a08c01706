// The memory a run needs: how many frames wait for the encoders and how many
// encoders work at once, and the check that refuses a picture, before
// anything is allocated, that the module cannot take or --max-memory cannot
// hold.
#ifndef QTP_RENDER_BUDGET_H
#define QTP_RENDER_BUDGET_H

#include <cstdint>
#include <string>

#include "options.h"

namespace qtp::render {

// The machine's physical memory in MiB: the default --max-memory.
uint64_t physicalMemoryMiB();

// Encoders at work at once on pictures of `pixels`.
unsigned encodersFor(uint64_t pixels);
// Frames copied for the encoders and not yet taken up.
unsigned backlogFor(uint64_t pixels);

// Throws an Error naming the picture (`name`) when the module cannot take a
// picture of this size or the run would need more than --max-memory.
void checkSize(const Options &o, const std::string &name, uint32_t width, uint32_t height);

}  // namespace qtp::render

#endif
