// The object checks the effects share: pixel arrays and height buffers.
//
// All effect memory is reached as 32-bit words through uint32_t pointers,
// heights included (their float bits are converted on load and store). The
// caller may pass one object in several roles, so a pixel array can also be
// a height buffer; one element type keeps every such overlap well defined.
#ifndef QTP_EFFECTS_ARGUMENTS_H
#define QTP_EFFECTS_ARGUMENTS_H

#include <stdint.h>

#include "interpreter_proxy.h"

// The pixel-array check: the object must hold 32-bit words. Answers its first
// element, or null once the call has failed (nothing is fetched then).
uint32_t *pixelArrayCheck(sqInt oop);

// The same for a height buffer, which may be a word or a byte object.
uint32_t *heightBufferCheck(sqInt oop);

// Whether a height buffer holds at least `cells` 32-bit elements: a word
// object counts words, a byte object whole groups of four bytes.
bool heightBufferHolds(sqInt oop, int64_t cells);

#endif
