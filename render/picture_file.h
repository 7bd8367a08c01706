// A picture file to pixel words: PNG or JPEG, told apart by their first
// bytes, whatever the file's name.
#ifndef QTP_RENDER_PICTURE_FILE_H
#define QTP_RENDER_PICTURE_FILE_H

#include <cstdint>
#include <functional>
#include <string>

#include "picture.h"

namespace qtp::render {

// Called with a file's dimensions (as the picture will be shown) as soon as
// its header is read, before any pixel memory is allocated; it throws an
// Error to refuse them.
using SizeCheck = std::function<void(uint32_t width, uint32_t height)>;

// Told the rows decoded so far and the rows in all (the passes of an
// interlaced PNG or a progressive JPEG count each row once per pass).
using RowProgress = std::function<void(uint64_t done, uint64_t total)>;

// Reads a PNG (see png_read.h) or a JPEG (see jpeg_read.h). Throws an Error
// naming `path` for a missing, unreadable, truncated or corrupt file, or one
// that is neither. "-" reads standard input.
Picture readPicture(const std::string &path, const SizeCheck &check, const RowProgress &progress = {});

}  // namespace qtp::render

#endif
