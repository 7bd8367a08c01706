#include "png_read.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "error.h"

namespace qtp::render {

namespace {

// What libpng's callbacks share with the code that called it. libpng reports
// errors by calling onError, which records the message and jumps back to the
// setjmp in decode(); nothing between them has a destructor.
struct Context {
    std::FILE *file = nullptr;
    char message[256] = "";
    bool truncated = false;
    const RowProgress *progress = nullptr;
    const png_byte *pending = nullptr;
    size_t pendingSize = 0;
    uint32_t height = 0;
    int passes = 1;
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto *ctx = static_cast<Context *>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onRow(png_structp png, png_uint_32 row, int pass) {
    auto *ctx = static_cast<Context *>(png_get_io_ptr(png));
    if (ctx->progress && *ctx->progress)
        (*ctx->progress)(uint64_t(pass) * ctx->height + row, uint64_t(ctx->passes) * ctx->height);
}  // damaged ancillary chunks are skipped quietly

void readData(png_structp png, png_bytep data, size_t length) {
    auto *ctx = static_cast<Context *>(png_get_io_ptr(png));
    const size_t early = std::min(length, ctx->pendingSize);
    std::memcpy(data, ctx->pending, early);
    ctx->pending += early;
    ctx->pendingSize -= early;
    data += early;
    length -= early;
    if (length == 0 || std::fread(data, 1, length, ctx->file) == length) return;
    if (std::ferror(ctx->file)) png_error(png, std::strerror(errno));
    ctx->truncated = true;
    png_error(png, "the file ends early");
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads the header, lets `check` judge the size, then the pixels into
// `out.pixels` as RGBA bytes. Answers false with ctx.message set when libpng
// reported an error; `check` throws past it.
bool decode(ReadStruct &rs, Context &ctx, const SizeCheck &check, Picture &out, std::vector<png_bytep> &rows) {
    if (setjmp(png_jmpbuf(rs.png))) return false;
    png_structp png = rs.png;
    png_infop info = rs.info;

    png_set_sig_bytes(png, 8);
    // The module's own limits are checked by `check`, with better messages
    // than libpng's default limit of a million pixels a side.
    png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    check(out.width, out.height);

    png_set_expand(png);  // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    png_set_strip_16(png);  // 16-bit samples keep their high byte
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // opaque where the file has no alpha
    ctx.passes = png_set_interlace_handling(png);
    ctx.height = out.height;
    png_set_read_status_fn(png, onRow);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(out.width) * 4) png_error(png, "unexpected row layout after conversion");

    out.pixels.resize(size_t(out.width) * out.height);
    rows.resize(out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + size_t(y) * out.width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);  // the chunks after the pixels must be whole too
    return true;
}

}  // namespace

bool isPng(const uint8_t *head, size_t got) { return got >= 8 && png_sig_cmp(head, 0, 8) == 0; }

Picture readPng(std::FILE *file, const uint8_t *head, size_t got, const std::string &path, const SizeCheck &check,
                const RowProgress &progress) {
    if (got == kPngHeadBytes && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const uint32_t width = png_get_uint_32(head + 16), height = png_get_uint_32(head + 20);
        if (width > 0 && height > 0 && width <= PNG_UINT_31_MAX && height <= PNG_UINT_31_MAX) check(width, height);
    }
    Context ctx;
    ctx.file = file;
    // The bytes after the signature were read already; the reader gets them
    // first, so that standard input needs no seeking.
    ctx.pending = head + 8;
    ctx.pendingSize = got - 8;
    ctx.progress = &progress;
    ReadStruct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
    if (rs.png) rs.info = png_create_info_struct(rs.png);
    if (!rs.png || !rs.info) throw Error(path + ": out of memory starting the PNG reader");
    // Damaged pixel data (a bad checksum in a critical chunk, a broken
    // compressed stream, too few rows) is an error; libpng's benign errors
    // about ancillary chunks stay warnings, so real-world files still load.
    png_set_read_fn(rs.png, &ctx, readData);

    Picture out;
    std::vector<png_bytep> rows;
    if (!decode(rs, ctx, check, out, rows)) {
        const char *what = ctx.truncated ? "truncated PNG" : "corrupt PNG";
        throw Error(path + ": " + what + ": " + ctx.message);
    }

    // The rows hold R, G, B, A bytes; turn each into a pixel word in place.
    for (uint32_t &w : out.pixels) {
        uint8_t b[4];
        std::memcpy(b, &w, 4);
        w = uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    }
    return out;
}

}  // namespace qtp::render
