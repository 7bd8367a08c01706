#include "jpeg_read.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "error.h"

namespace qtp::render {

namespace {

// What libjpeg's callbacks share with the code that called it. Its errors,
// and its warnings, record the message and jump back to the setjmp in
// decode(); nothing between them has a destructor.
struct Context {
    jpeg_error_mgr errors;  // first: libjpeg hands the callbacks a pointer to it
    jpeg_source_mgr source;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
    bool truncated = false;
    std::FILE *file = nullptr;
    const uint8_t *pending = nullptr;
    size_t pendingSize = 0;
    uint8_t buffer[1 << 16];
};

Context &contextOf(j_common_ptr cinfo) { return *reinterpret_cast<Context *>(cinfo->err); }

[[noreturn]] void fail(j_common_ptr cinfo) {
    Context &ctx = contextOf(cinfo);
    (*cinfo->err->format_message)(cinfo, ctx.message);
    std::longjmp(ctx.jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) fail(cinfo);  // a warning: damaged data
}

void noop(j_decompress_ptr) {}

// The bytes already read first, then the file; its end before the image's
// end is a truncated file.
boolean fill(j_decompress_ptr cinfo) {
    Context &ctx = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (ctx.pendingSize > 0) {
        ctx.source.next_input_byte = ctx.pending;
        ctx.source.bytes_in_buffer = ctx.pendingSize;
        ctx.pendingSize = 0;
        return TRUE;
    }
    const size_t n = std::fread(ctx.buffer, 1, sizeof ctx.buffer, ctx.file);
    if (n == 0) {
        if (std::ferror(ctx.file))
            std::snprintf(ctx.message, sizeof ctx.message, "%s", std::strerror(errno));
        else
            std::snprintf(ctx.message, sizeof ctx.message, "the file ends early");
        ctx.truncated = !std::ferror(ctx.file);
        std::longjmp(ctx.jump, 1);
    }
    ctx.source.next_input_byte = ctx.buffer;
    ctx.source.bytes_in_buffer = n;
    return TRUE;
}

void skip(j_decompress_ptr cinfo, long count) {
    Context &ctx = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    while (count > 0) {
        if (ctx.source.bytes_in_buffer == 0) fill(cinfo);
        const size_t n = std::min(size_t(count), ctx.source.bytes_in_buffer);
        ctx.source.next_input_byte += n;
        ctx.source.bytes_in_buffer -= n;
        count -= long(n);
    }
}

struct Decompressor {
    jpeg_decompress_struct cinfo;
    bool made = false;
    ~Decompressor() {
        if (made) jpeg_destroy_decompress(&cinfo);
    }
};

// The EXIF orientation (1 to 8) in an APP1 marker's bytes, or 1 when there
// is none or it cannot be read.
int exifOrientation(const uint8_t *p, size_t size) {
    if (size < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
    const uint8_t *tiff = p + 6;
    const size_t n = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](size_t at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    auto u32 = [&](size_t at) { return uint32_t(little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2)); };
    if (u16(2) != 42) return 1;
    const uint32_t ifd = u32(4);
    if (ifd > n || n - ifd < 2) return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        if (at > n || n - at < 12) return 1;
        if (u16(at) == 0x0112 && u16(at + 2) == 3) {  // Orientation, a SHORT
            const int value = u16(at + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Where a pixel of the stored picture (x, y) goes in the picture as shown,
// `w` x `h` stored, for each EXIF orientation.
struct Placement {
    uint32_t width;  // of the picture as shown
    int64_t start, stepX, stepY;  // index of stored (0, 0) and the steps for x and y
};

Placement placement(int orientation, uint32_t w, uint32_t h) {
    const int64_t W = w, H = h;
    switch (orientation) {
    case 2: return {w, W - 1, -1, W};  // mirrored left to right
    case 3: return {w, W * H - 1, -1, -W};  // turned half way
    case 4: return {w, W * (H - 1), 1, -W};  // mirrored top to bottom
    case 5: return {h, 0, H, 1};  // mirrored along the main diagonal
    case 6: return {h, H - 1, H, -1};  // to be turned a quarter clockwise
    case 7: return {h, H * W - 1, -H, -1};  // mirrored along the other diagonal
    case 8: return {h, H * (W - 1), -H, 1};  // to be turned a quarter anticlockwise
    default: return {w, 0, 1, W};
    }
}

uint8_t product(uint8_t a, uint8_t b) { return uint8_t((a * b + 127) / 255); }

// Reads the header, lets `check` judge the size as shown, then the pixels
// into `out`. Answers false with ctx.message set when libjpeg reported an
// error or the file ended; `check` throws past it.
bool decode(Decompressor &d, Context &ctx, const SizeCheck &check, const RowProgress &progress, Picture &out,
            std::vector<uint8_t> &row) {
    if (setjmp(ctx.jump)) return false;
    jpeg_decompress_struct &cinfo = d.cinfo;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    int orientation = 1;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m && orientation == 1; m = m->next)
        if (m->marker == JPEG_APP0 + 1) orientation = exifOrientation(m->data, m->data_length);
    const uint32_t w = cinfo.image_width, h = cinfo.image_height;
    const Placement at = placement(orientation, w, h);
    out.width = at.width;
    out.height = at.width == w ? h : w;
    check(out.width, out.height);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // Adobe's CMYK files hold inverted samples (255 is no ink).
    const bool inverted = cinfo.saw_Adobe_marker;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // A progressive file's scans are all absorbed here, before the first
    // row comes out.
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != w || cinfo.output_height != h || cinfo.output_components != 4)
        ERREXIT(&cinfo, JERR_NOT_COMPILED);  // a layout this reader does not know

    out.pixels.resize(size_t(w) * h);
    row.resize(size_t(w) * 4);
    JSAMPROW rows[1] = {row.data()};
    auto ink = [&](uint8_t v) { return inverted ? v : uint8_t(255 - v); };
    for (uint32_t y = 0; y < h; ++y) {
        jpeg_read_scanlines(&cinfo, rows, 1);
        int64_t i = at.start + int64_t(y) * at.stepY;
        for (uint32_t x = 0; x < w; ++x, i += at.stepX) {
            const uint8_t *s = row.data() + size_t(x) * 4;
            uint8_t r = s[0], g = s[1], b = s[2];
            if (cmyk) {
                const uint8_t k = ink(s[3]);
                r = product(ink(s[0]), k);
                g = product(ink(s[1]), k);
                b = product(ink(s[2]), k);
            }
            out.pixels[size_t(i)] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
        if (progress) progress(y + 1, h);
    }
    jpeg_finish_decompress(&cinfo);  // the data up to the end marker must be whole too
    return true;
}

}  // namespace

bool isJpeg(const uint8_t *head, size_t got) {
    return got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

Picture readJpeg(std::FILE *file, const uint8_t *head, size_t got, const std::string &path, const SizeCheck &check,
                 const RowProgress &progress) {
    auto ctx = std::make_unique<Context>();
    ctx->file = file;
    ctx->pending = head;
    ctx->pendingSize = got;
    Decompressor d;
    d.cinfo.err = jpeg_std_error(&ctx->errors);
    ctx->errors.error_exit = fail;
    ctx->errors.emit_message = onMessage;
    Picture out;
    std::vector<uint8_t> row;
    if (setjmp(ctx->jump)) throw Error(path + ": corrupt JPEG: " + ctx->message);
    jpeg_create_decompress(&d.cinfo);
    d.made = true;
    ctx->source.init_source = noop;
    ctx->source.fill_input_buffer = fill;
    ctx->source.skip_input_data = skip;
    ctx->source.resync_to_restart = jpeg_resync_to_restart;
    ctx->source.term_source = noop;
    ctx->source.bytes_in_buffer = 0;
    ctx->source.next_input_byte = nullptr;
    d.cinfo.src = &ctx->source;
    if (!decode(d, *ctx, check, progress, out, row)) {
        const char *what = ctx->truncated ? "truncated JPEG" : "corrupt JPEG";
        throw Error(path + ": " + what + ": " + ctx->message);
    }
    return out;
}

}  // namespace qtp::render
