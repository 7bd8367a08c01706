/*
 * Turns object arguments into word pointers once their kind passes, and measures height buffers
 * separately, so callers must check sizes themselves.
 */
#include "arguments.h"

namespace {

uint32_t *elementsIfKind(sqInt oop, sqInt kindOk) {
    success(kindOk);
    // Also true after an earlier failure, so a right-kind object can still give null.
    if (failed()) return nullptr;
    return static_cast<uint32_t *>(firstIndexableField(oop));
}

}  // namespace

uint32_t *pixelArrayCheck(sqInt oop) { return elementsIfKind(oop, isWords(oop)); }

uint32_t *heightBufferCheck(sqInt oop) { return elementsIfKind(oop, isWordsOrBytes(oop)); }

bool heightBufferHolds(sqInt oop, int64_t cells) {
    const bool words = isWords(oop) != 0;
    const int64_t size = elementCount(oop);  // fails a count beyond 32 bits
    // Seven bytes make one cell: 7 / 4 drops the partial group.
    return (words ? size : size / 4) >= cells;
}
