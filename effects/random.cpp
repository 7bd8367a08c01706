// The random source all three effects draw from: a 32-bit linear
// congruential generator answering bits 16 to 30 of its state.
#include "pixels.h"

namespace {

// One state per thread, starting at 1 and never reseeded. Initial-exec TLS
// on ELF keeps the first draw of a thread from allocating.
#if defined(_WIN32)
thread_local uint32_t randomState = 1;
#else
thread_local uint32_t randomState __attribute__((tls_model("initial-exec"))) = 1;
#endif

}  // namespace

int32_t nextRandom(void)
{
    randomState = randomStep(randomState);
    return randomDraw(randomState);
}

uint32_t readRandomState(void)
{
    return randomState;
}

void writeRandomState(uint32_t state)
{
    randomState = state;
}
