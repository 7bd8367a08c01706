// A loaded module's thread-local storage on the calling thread, put back to
// what a thread that has just started holds. The module keeps its random
// sequence per thread, so this starts the sequence afresh without a new
// thread: the fuzzer does it before every input, where a thread per input
// would cost more than the input.
#ifndef QTP_HOST_THREAD_LOCALS_H
#define QTP_HOST_THREAD_LOCALS_H

#include "loaded_module.h"

namespace qtp {

// Copies the module's image of its thread-locals over the calling thread's
// copy, zeros past it. True when done (or the module keeps nothing per
// thread); false where the calling thread's copy cannot be found (any C
// library but glibc), and then only a new thread starts afresh.
bool resetThreadLocals(const LoadedModule &module);

}  // namespace qtp

#endif
