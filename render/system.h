// What the renderer asks of the machine it runs on: its physical memory and
// its cores, the defaults of --max-memory and --jobs, and for --version the
// CPU's vector extensions.
#ifndef QTP_RENDER_SYSTEM_H
#define QTP_RENDER_SYSTEM_H

#include <cstdint>
#include <string>

namespace qtp::render {

// The machine's physical memory in MiB (a TiB when it cannot be told).
uint64_t physicalMemoryMiB();

// The cores this process may run on (one when it cannot be told).
unsigned coreCount();

// The vector extensions among which the module's fast paths choose, as the
// CPU reports them: "SSE2 AVX2 AVX-512F AVX-512VL" or fewer on x86,
// "NEON" on AArch64, "none of the module's" elsewhere.
std::string cpuFeatures();

}  // namespace qtp::render

#endif
