// A PNG file to pixel words (alpha in bits 24-31, then red, green, blue),
// through libpng.
#ifndef QTP_RENDER_PNG_READ_H
#define QTP_RENDER_PNG_READ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "picture_file.h"

namespace qtp::render {

// The bytes readPicture reads before it chooses a decoder: the signature,
// then the header chunk's length, type, width and height.
constexpr size_t kPngHeadBytes = 24;

// Whether the first bytes are the PNG signature.
bool isPng(const uint8_t *head, size_t got);

// Reads any PNG: grey, grey+alpha, RGB, RGBA or palette, 1 to 16 bits a
// sample, interlaced or not. Low bit depths are scaled up to 8 bits, 16-bit
// samples keep their high byte, grey becomes equal red, green and blue, and
// pictures without an alpha channel (or transparency chunk) come out opaque.
// `head` holds the `got` bytes already read from `file`; the size is judged
// from them before libpng reads anything more. Throws an Error naming
// `name` for a truncated or corrupt file.
Picture readPng(std::FILE *file, const uint8_t *head, size_t got, const std::string &name, const SizeCheck &check,
                const RowProgress &progress);

}  // namespace qtp::render

#endif
