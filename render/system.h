// What the renderer asks of the machine it runs on: its physical memory and
// its cores, the defaults of --max-memory and --jobs.
#ifndef QTP_RENDER_SYSTEM_H
#define QTP_RENDER_SYSTEM_H

#include <cstdint>

namespace qtp::render {

// The machine's physical memory in MiB (a TiB when it cannot be told).
uint64_t physicalMemoryMiB();

// The cores this process may run on (one when it cannot be told).
unsigned coreCount();

}  // namespace qtp::render

#endif
