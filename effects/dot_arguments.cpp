/*
 * Reads a dot call's image from the stack, then decides whether its dots may be placed; the height
 * comes from the size fetched first.
 */
#include "dot_arguments.h"

#include "pixels.h"

DotImage fetchDotImage(sqInt depth)
{
    DotImage image{};
    const sqInt srcOop = stackValue(depth);
    image.dstOop = stackValue(depth - 1);
    image.width = stackIntegerValue(depth - 2);
    image.src = pixelArrayCheck(srcOop);
    image.dst = pixelArrayCheck(image.dstOop);
    image.size = stSizeOf(srcOop);
    return image;
}

bool dotPlacementAccepted(DotImage &image, int64_t stride)
{
    success(stSizeOf(image.dstOop) == image.size);
    // Failures from the earlier argument reads end the call here too.
    if (failed()) return false;
    if (image.width == 0) {
        success(0);
        return false;
    }
    // A partial last row is dropped: 10 elements at width 4 give height 2.
    image.height = quotient(image.size, image.width);
    if (!dotPlacementEnds(image.width, image.height, stride)) {
        success(0);
        return false;
    }
    return true;
}

bool sharesMemory(const DotImage &image)
{
    const uintptr_t src = reinterpret_cast<uintptr_t>(image.src), dst = reinterpret_cast<uintptr_t>(image.dst);
    const uintptr_t bytes = uintptr_t(image.size) * 4;
    // Both ends are exclusive, so arrays that merely touch do not overlap.
    return src < dst + bytes && dst < src + bytes;
}
