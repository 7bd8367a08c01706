// The argument fetch both dot effects share. Their calls differ only in the
// integer arguments between the source's size and the size check:
//   DotImage image = fetchDotImage(depth of srcBits);
//   ... integerArgument for the dot arguments ...
//   if (!dotPlacementAccepted(image, stride)) return 0;
//   ... paint image.frame ...
#ifndef QTP_EFFECTS_DOT_ARGUMENTS_H
#define QTP_EFFECTS_DOT_ARGUMENTS_H

#include <stdint.h>

#include "dots.h"
#include "interpreter_proxy.h"

struct DotImage {
    sqInt dstOop;
    int32_t size;  // element count of srcBits
    DotFrame frame;  // its height set once accepted
};

// srcBits at `depth`, dstBits below it, width below that; both pixel-array
// checks, then the source's element count.
DotImage fetchDotImage(sqInt depth);

// The size check and the final decision. Also fails a width of 0 (the height
// would divide by zero) and a placement that could never end; on success the
// height is set and the dots may be placed.
bool dotPlacementAccepted(DotImage &image, int64_t stride);

#endif
