// The effects' settings that follow a picture's size, so that a large photo
// gets dots of its scale and as many splashes per area as the built-in
// picture: the rule qtp-render applies to what is not given on its command
// line, and the one the web page's defaults are checked against (through
// qtp-web-cases).
#ifndef QTP_DEFAULTS_SIZE_DEFAULTS_H
#define QTP_DEFAULTS_SIZE_DEFAULTS_H

#include <cstdint>

namespace qtp {

struct SizeDefaults {
    int32_t dotSize, radius, spacing, maxDrops;
};

SizeDefaults defaultsFor(uint32_t width, uint32_t height);

}  // namespace qtp

#endif
