#include "dot_arguments.h"

#include "arguments.h"
#include "arithmetic.h"

namespace {

// Whether the dot placement loops can end for this image and stride. A stride
// of 0 or less never steps a counter past the image, and a draw never exceeds
// 32767, so some sizes never end; those calls fail instead.
bool dotPlacementEnds(int32_t width, int32_t height, int64_t stride) {
    if (width < 3) return true;  // the outer loop never starts
    if (height < 3) return stride > 0;  // only stepping moves the outer counter
    if (stride < 0) return false;
    // A draw is at most 32767, so a loop ends only if drawn + stride can pass
    // the last counter value: width - 2 (or height - 2).
    const int64_t reach = 32768 + stride;
    return width <= reach && height <= reach;
}

}  // namespace

DotImage fetchDotImage(sqInt depth) {
    DotImage image{};
    const sqInt srcOop = stackValue(depth);
    image.dstOop = stackValue(depth - 1);
    image.frame.width = integerArgument(depth - 2);
    image.frame.src = pixelArrayCheck(srcOop);
    image.frame.dst = pixelArrayCheck(image.dstOop);
    image.size = elementCount(srcOop);
    return image;
}

bool dotPlacementAccepted(DotImage &image, int64_t stride) {
    success(elementCount(image.dstOop) == image.size);
    if (failed()) return false;
    DotFrame &f = image.frame;
    if (f.width == 0) {
        success(0);
        return false;
    }
    f.height = quotient(image.size, f.width);
    if (!dotPlacementEnds(f.width, f.height, stride)) {
        success(0);
        return false;
    }
    return true;
}
