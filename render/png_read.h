// Any PNG file to pixel words (alpha in bits 24-31, then red, green, blue),
// through libpng.
#ifndef QTP_RENDER_PNG_READ_H
#define QTP_RENDER_PNG_READ_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "picture.h"

namespace qtp::render {

// Called with a file's dimensions as soon as its header is read, before any
// pixel memory is allocated; it throws an Error to refuse them.
using SizeCheck = std::function<void(uint32_t width, uint32_t height)>;

// Told the rows decoded so far and the rows in all (interlace passes count
// each row once per pass).
using RowProgress = std::function<void(uint64_t done, uint64_t total)>;

// Reads any PNG: grey, grey+alpha, RGB, RGBA or palette, 1 to 16 bits a
// sample, interlaced or not. Low bit depths are scaled up to 8 bits, 16-bit
// samples keep their high byte, grey becomes equal red, green and blue, and
// pictures without an alpha channel (or transparency chunk) come out opaque.
// Throws an Error naming `path` for a missing, unreadable, non-PNG,
// truncated or corrupt file. "-" reads standard input.
Picture readPng(const std::string &path, const SizeCheck &check, const RowProgress &progress = {});

}  // namespace qtp::render

#endif
