// The built-in picture: a generated test card with smooth gradients, hard
// edges and fine detail, so that dots and refraction are easy to see.
#ifndef QTP_RENDER_TEST_CARD_H
#define QTP_RENDER_TEST_CARD_H

#include <cstdint>

#include "picture.h"

namespace qtp::render {

// Opaque pixel words, the same for the same size on every run. The scene is
// laid out in units of the height, so other sizes show the same scene wider
// or narrower. Drawn on up to `threads` threads.
Picture builtinPicture(uint32_t width, uint32_t height, unsigned threads);

}  // namespace qtp::render

#endif
