// The argument fetch both dot effects share. Their calls differ only in the
// integer arguments between the source's size and the size check:
//   DotImage image = fetchDotImage(depth of srcBits);
//   ... integerArgument for the dot arguments ...
//   if (!dotPlacementAccepted(image, stride)) return 0;
#ifndef QTP_EFFECTS_DOT_ARGUMENTS_H
#define QTP_EFFECTS_DOT_ARGUMENTS_H

#include <stdint.h>

#include "interpreter_proxy.h"

struct DotImage {
    sqInt dstOop;
    const uint32_t *src;
    uint32_t *dst;
    int32_t width;
    int32_t size;  // element count of srcBits
    int32_t height;  // set once accepted
};

// srcBits at `depth`, dstBits below it, width below that; both pixel-array
// checks, then the source's element count.
DotImage fetchDotImage(sqInt depth);

// The size check and the final decision. Also fails a width of 0 (the height
// would divide by zero) and a placement that could never end; on success the
// height is set and the dots may be placed.
bool dotPlacementAccepted(DotImage &image, int64_t stride);

// Whether source and destination share any of their elements.
static inline bool sharesMemory(const DotImage &image) {
    const uintptr_t src = reinterpret_cast<uintptr_t>(image.src), dst = reinterpret_cast<uintptr_t>(image.dst);
    const uintptr_t bytes = uintptr_t(image.size) * 4;
    return src < dst + bytes && dst < src + bytes;
}

#endif
