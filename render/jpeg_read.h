// A JPEG file to pixel words (alpha in bits 24-31, then red, green, blue),
// through libjpeg-turbo.
#ifndef QTP_RENDER_JPEG_READ_H
#define QTP_RENDER_JPEG_READ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "picture_file.h"

namespace qtp::render {

// Whether the first bytes start a JPEG: a start-of-image marker, then
// another marker.
bool isJpeg(const uint8_t *head, size_t got);

// Reads a JPEG: colour (YCbCr or RGB), grey, or CMYK and YCCK (Adobe's
// inverted samples when the file carries Adobe's marker), baseline or
// progressive. The EXIF orientation, when the file has one, is applied:
// the picture comes out as viewers show it, turned or mirrored, and `check`
// is given its size as shown. Every pixel comes out opaque. `head` holds
// the `got` bytes already read from `file`. Throws an Error naming `name`
// for a truncated or corrupt file; libjpeg's warnings about damaged data
// are errors too, so that a damaged photo is not passed on half grey.
Picture readJpeg(std::FILE *file, const uint8_t *head, size_t got, const std::string &name, const SizeCheck &check,
                 const RowProgress &progress);

}  // namespace qtp::render

#endif
