// The module's limits on a picture: a width is a SmallInteger, an element
// count a positive 32-bit integer.
#ifndef QTP_RENDER_MODULE_LIMITS_H
#define QTP_RENDER_MODULE_LIMITS_H

#include <cstdint>

namespace qtp::render {

constexpr uint64_t kMaxWidth = (uint64_t(1) << 30) - 1;
constexpr uint64_t kMaxPixels = (uint64_t(1) << 31) - 1;

}  // namespace qtp::render

#endif
