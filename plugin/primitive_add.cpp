// primitiveAdd: receiver, first, second -> first + second as a tagged integer.
#include <stdint.h>

#include "export.h"
#include "interpreter_proxy.h"

QTP_EXPORT int primitiveAdd(void) {
    const sqInt a = stackIntegerValue(1);
    const sqInt b = stackIntegerValue(0);  // fetched even when a failed
    if (failed()) return 0;
    // Unsigned arithmetic gives the 32-bit two's-complement sum and drops
    // bit 31 in the shift, which wraps a sum outside the tagged range by 2^31.
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    const uint32_t word = (sum << 1) | 1u;
    popthenPush(3, static_cast<sqInt>(word));
    return 0;
}
