#include "pixels.h"

namespace {

uint32_t *elementsIfKind(sqInt oop, sqInt kindOk)
{
    success(kindOk);
    if (failed()) return nullptr;
    return static_cast<uint32_t *>(firstIndexableField(oop));
}

}  // namespace

uint32_t *pixelArrayCheck(sqInt oop)
{
    return elementsIfKind(oop, isWords(oop));
}

uint32_t *heightBufferCheck(sqInt oop)
{
    return elementsIfKind(oop, isWordsOrBytes(oop));
}

bool heightBufferHolds(sqInt oop, int64_t cells)
{
    const bool words = isWords(oop) != 0;
    const int64_t size = stSizeOf(oop);
    return (words ? size : size / 4) >= cells;
}

bool dotPlacementEnds(int32_t width, int32_t height, int64_t stride)
{
    if (width < 3) return true;  // the outer loop never starts
    if (height < 3) return stride > 0;  // only stepping moves the outer counter
    if (stride < 0) return false;
    // A draw is at most 32767, so a loop ends only if drawn + stride can pass
    // the last counter value: width - 2 (or height - 2).
    const int64_t reach = 32768 + stride;
    return width <= reach && height <= reach;
}
