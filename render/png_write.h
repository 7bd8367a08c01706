// Pixel words to a PNG file in memory, deflated in bands on several threads.
#ifndef QTP_RENDER_PNG_WRITE_H
#define QTP_RENDER_PNG_WRITE_H

#include <cstdint>
#include <functional>
#include <string>

namespace qtp::render {

// A whole PNG file in memory: 8-bit RGBA when `alpha` is set, else RGB with
// the alpha byte dropped; zlib `level` 0-9. Large pictures are filtered and
// compressed in bands on up to `threads` threads; the file is the same for
// any number of threads. `rowsDone`, when given, is told the rows of each
// band as it is compressed, on the thread that did it.
std::string encodePng(const uint32_t *words, uint32_t width, uint32_t height, bool alpha, int level, unsigned threads,
                      const std::function<void(uint32_t rows)> &rowsDone = {});

}  // namespace qtp::render

#endif
