#include "webp_animation.h"

#include <webp/encode.h>

#include <utility>

#include "error.h"

namespace qtp::render {

Animation::Animation(Workers &workers, const Format &format, uint64_t jobBytes, uint64_t maxHeld)
    : workers_(workers),
      jobBytes_(jobBytes),
      width_(format.width),
      height_(format.height),
      fps_(format.fps),
      lossy_(format.lossy),
      alpha_(format.alpha),
      maxHeld_(maxHeld),
      encoded_(size_t(format.frames)) {
    const uint32_t width = width_, height = height_;
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        throw Error("the animation would be " + std::to_string(width) + "x" + std::to_string(height) +
                    ", more than WebP's " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side");
}

void Animation::add(int index, std::shared_ptr<const std::vector<uint32_t>> words) {
    workers_.submit(
        [this, index, words] {
            WebPConfig config;
            if (!WebPConfigInit(&config)) throw Error("cannot start the WebP encoder");
            if (lossy_ < 0) {
                // The fastest lossless effort: exact all the same, and the frames
                // differ little in size between efforts.
                config.lossless = 1;
                config.quality = 0;
                config.method = 0;
                config.exact = 1;  // the colours under transparent pixels too
            } else {
                config.quality = float(lossy_);
                config.method = 2;
            }
            WebPPicture picture;
            if (!WebPPictureInit(&picture)) throw Error("cannot start the WebP encoder");
            picture.width = int(width_);
            picture.height = int(height_);
            // Lossless with `exact` reads the words as they are; the lossy
            // encoder takes them straight into its own colour planes (the words'
            // bytes are B, G, R, A in memory), the alpha plane only if kept.
            const auto *bytes = reinterpret_cast<const uint8_t *>(words->data());
            if (lossy_ < 0) {
                picture.use_argb = 1;
                picture.argb = const_cast<uint32_t *>(words->data());
                picture.argb_stride = int(width_);
            } else if (!(alpha_ ? WebPPictureImportBGRA : WebPPictureImportBGRX)(&picture, bytes, int(width_) * 4)) {
                throw Error("out of memory encoding frame " + std::to_string(index + 1) + " of the animation");
            }
            WebPMemoryWriter writer;
            WebPMemoryWriterInit(&writer);
            picture.writer = WebPMemoryWrite;
            picture.custom_ptr = &writer;
            const bool ok = WebPEncode(&config, &picture) != 0;
            const int code = picture.error_code;
            if (lossy_ < 0) picture.argb = nullptr;  // not the encoder's to free
            WebPPictureFree(&picture);
            if (!ok) {
                WebPMemoryWriterClear(&writer);
                throw Error("the WebP encoder failed on frame " + std::to_string(index + 1) + " (error " +
                            std::to_string(code) + ")");
            }
            encoded_[size_t(index)].assign(reinterpret_cast<const char *>(writer.mem), writer.size);
            WebPMemoryWriterClear(&writer);
            workers_.advance(height_);
            if ((held_ += encoded_[size_t(index)].size()) > maxHeld_)
                throw Error("the animation's frames came to more than the " + std::to_string(maxHeld_ >> 20) +
                            " MiB that --max-memory leaves them (see --lossy, --frames or --max-memory)");
        },
        jobBytes_, height_);
}

namespace {

void put16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}
void put24(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    s += char(v >> 16 & 0xFF);
}
void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
uint32_t get32(const std::string &s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// A chunk's bytes on file: its header, its data and a pad byte to an even size.
size_t padded(size_t size) { return 8 + size + (size & 1); }

// Where a whole WebP file's image chunks (ALPH, VP8 or VP8L) are, without
// the RIFF header and the VP8X chunk that a frame inside an animation leaves
// out, and whether they carry alpha.
struct ImageChunks {
    size_t at, size;
    bool alpha;
};

ImageChunks imageChunks(const std::string &file, int frame) {
    if (file.size() < 20 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WEBP") != 0)
        throw Error("the WebP encoder gave no WebP file for frame " + std::to_string(frame + 1));
    size_t at = 12;
    if (file.compare(at, 4, "VP8X") == 0) at += padded(get32(file, at + 4));
    // An ALPH chunk, or a lossless bitstream whose header says alpha is used
    // (the bit after its 14-bit width and height, past the signature byte).
    const bool alpha = file.compare(at, 4, "ALPH") == 0 ||
                       (file.compare(at, 4, "VP8L") == 0 && file.size() >= at + 13 && (get32(file, at + 9) >> 28 & 1));
    return {at, file.size() - at, alpha};
}

}  // namespace

std::vector<std::string> Animation::assemble() {
    // The container: RIFF, then VP8X (an animation; with alpha when a frame has it),
    // ANIM (a white background, looping forever) and one ANMF chunk a frame,
    // each holding its frame's image chunks. The frames' own bytes are the
    // pieces between the headers, so that nothing is held twice.
    size_t body = 4 + padded(10) + padded(6);
    bool alpha = false;
    for (size_t i = 0; i < encoded_.size(); ++i) {
        const ImageChunks c = imageChunks(encoded_[i], int(i));
        body += padded(16 + c.size);
        alpha = alpha || c.alpha;
    }
    std::vector<std::string> pieces(1);
    std::string *head = &pieces.back();
    *head += "RIFF";
    put32(*head, uint32_t(body));
    *head += "WEBPVP8X";
    put32(*head, 10);
    *head += char(0x02 | (alpha ? 0x10 : 0));  // animation, alpha
    head->append(3, '\0');
    put24(*head, width_ - 1);
    put24(*head, height_ - 1);
    *head += "ANIM";
    put32(*head, 6);
    put32(*head, 0xFFFFFFFFu);  // background: white, opaque (B, G, R, A)
    put16(*head, 0);  // loop forever
    for (size_t i = 0; i < encoded_.size(); ++i) {
        const ImageChunks c = imageChunks(encoded_[i], int(i));
        // Whole milliseconds that add up to the exact rate over the run.
        const int64_t duration = (int64_t(i + 1) * 1000 + fps_ / 2) / fps_ - (int64_t(i) * 1000 + fps_ / 2) / fps_;
        std::string frame = "ANMF";
        put32(frame, uint32_t(16 + c.size));
        put24(frame, 0);  // at the canvas's origin
        put24(frame, 0);
        put24(frame, width_ - 1);
        put24(frame, height_ - 1);
        put24(frame, uint32_t(duration));
        frame += char(0x02);  // replaces the canvas (no blending), disposes of nothing
        pieces.push_back(std::move(frame));
        encoded_[i].erase(0, c.at);  // the image chunks, padded already
        pieces.push_back(std::move(encoded_[i]));
        if (c.size & 1) pieces.emplace_back(1, '\0');
    }
    return pieces;
}

}  // namespace qtp::render
