// Where each thread's random state lives, and the draw that steps it.
#include "random.h"

#if defined(_WIN32)

// MinGW's thread_local is emulated TLS: it links the POSIX-threads runtime
// into the DLL, registers TLS callbacks on every thread of the VM's process
// and allocates on a thread's first draw. A Win32 TLS slot does none of that.
// The slot is taken on the first draw, by whichever thread gets there first,
// without a lock: a thread that loses the race gives its own slot back. The
// slot holds the state XOR 1, so that the 0 every thread starts with (and
// every thread has in a freshly taken slot) reads as state 1. DllMain stays
// empty, so the slot is never given back: each load of the module uses one
// TLS index for the life of the process.
#include <windows.h>

namespace {

// The slot index plus 1; 0 until a slot is taken.
volatile LONG slotPlusOne = 0;

// Used only if the process has no TLS index left: one state shared by every
// thread, each read and write whole (any 32-bit value is a valid state, so
// threads that interleave only share a sequence).
volatile LONG sharedFallback = 0;

DWORD randomSlot() {
    LONG s = slotPlusOne;
    if (s != 0) return DWORD(s - 1);
    const DWORD mine = TlsAlloc();
    if (mine == TLS_OUT_OF_INDEXES) return TLS_OUT_OF_INDEXES;
    const LONG won = InterlockedCompareExchange(&slotPlusOne, LONG(mine + 1), 0);
    if (won == 0) return mine;
    TlsFree(mine);
    return DWORD(won - 1);
}

}  // namespace

uint32_t readRandomState(void) {
    const DWORD slot = randomSlot();
    if (slot == TLS_OUT_OF_INDEXES) return uint32_t(InterlockedCompareExchange(&sharedFallback, 0, 0)) ^ 1u;
    return uint32_t(reinterpret_cast<uintptr_t>(TlsGetValue(slot))) ^ 1u;
}

void writeRandomState(uint32_t state) {
    const DWORD slot = randomSlot();
    if (slot == TLS_OUT_OF_INDEXES) {
        InterlockedExchange(&sharedFallback, LONG(state ^ 1u));
        return;
    }
    TlsSetValue(slot, reinterpret_cast<LPVOID>(uintptr_t(state ^ 1u)));
}

#elif defined(__wasm__)

namespace {

// A WebAssembly instance has one thread, so one state an instance; a new
// instance starts at 1.
uint32_t randomState = 1;

}  // namespace

uint32_t readRandomState(void) { return randomState; }

void writeRandomState(uint32_t state) { randomState = state; }

#else

namespace {

// Initial-exec TLS keeps the first draw of a thread from allocating.
thread_local uint32_t randomState __attribute__((tls_model("initial-exec"))) = 1;

}  // namespace

uint32_t readRandomState(void) { return randomState; }

void writeRandomState(uint32_t state) { randomState = state; }

#endif

int32_t nextRandom(void) {
    const uint32_t state = randomStep(readRandomState());
    writeRandomState(state);
    return randomDraw(state);
}
