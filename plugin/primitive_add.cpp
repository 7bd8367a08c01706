// primitiveAdd: receiver, first, second -> first + second as a SmallInteger.
#include <stdint.h>

#include "export.h"
#include "interpreter_proxy.h"

QTP_EXPORT int primitiveAdd(void) {
    const int32_t a = integerArgument(1);
    const int32_t b = integerArgument(0);  // fetched even when a failed
    if (failed()) return 0;
#if QTP_WIDE_INTERFACE
    // The sum of two 32-bit values is always a 64-bit VM's SmallInteger, so
    // it is answered exactly, in the VM's own encoding.
    popthenPush(3, integerObjectOf(sqInt{a} + b));
#else
    // Unsigned arithmetic gives the 32-bit two's-complement sum and drops
    // bit 31 in the shift, which wraps a sum outside the tagged range by 2^31.
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    const uint32_t word = (sum << 1) | 1u;
    popthenPush(3, static_cast<sqInt>(word));
#endif
    return 0;
}
