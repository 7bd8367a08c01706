#include "webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include "error.h"

namespace qtp::render {

Animation::Animation(Workers &workers, uint32_t width, uint32_t height, int frames, int fps, int lossy)
    : workers_(workers), width_(width), height_(height), fps_(fps), lossy_(lossy), encoded_(size_t(frames)) {
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        throw Error("the animation would be " + std::to_string(width) + "x" + std::to_string(height) +
                    ", more than WebP's " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side");
}

void Animation::add(int index, std::shared_ptr<const std::vector<uint32_t>> words) {
    workers_.submit([this, index, words] {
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
        picture.use_argb = 1;
        // Lossless with `exact` only reads the words; the lossy encoder's
        // colour conversion gets a copy of its own.
        std::vector<uint32_t> own;
        if (lossy_ >= 0) own = *words;
        picture.argb = const_cast<uint32_t *>(lossy_ >= 0 ? own.data() : words->data());
        picture.argb_stride = int(width_);
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        const bool ok = WebPEncode(&config, &picture) != 0;
        const int code = picture.error_code;
        picture.argb = nullptr;  // not the encoder's to free
        WebPPictureFree(&picture);
        if (!ok) {
            WebPMemoryWriterClear(&writer);
            throw Error("the WebP encoder failed on frame " + std::to_string(index + 1) + " (error " +
                        std::to_string(code) + ")");
        }
        encoded_[size_t(index)].assign(reinterpret_cast<const char *>(writer.mem), writer.size);
        WebPMemoryWriterClear(&writer);
    });
}

std::string Animation::assemble() const {
    struct MuxDeleter {
        void operator()(WebPMux *m) const { WebPMuxDelete(m); }
    };
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux) throw Error("cannot start the WebP muxer");
    for (size_t i = 0; i < encoded_.size(); ++i) {
        WebPMuxFrameInfo frame{};
        frame.bitstream.bytes = reinterpret_cast<const uint8_t *>(encoded_[i].data());
        frame.bitstream.size = encoded_[i].size();
        frame.id = WEBP_CHUNK_ANMF;
        // Whole milliseconds that add up to the exact rate over the run.
        frame.duration = int((int64_t(i + 1) * 1000 + fps_ / 2) / fps_ - (int64_t(i) * 1000 + fps_ / 2) / fps_);
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        if (WebPMuxPushFrame(mux.get(), &frame, 0) != WEBP_MUX_OK)
            throw Error("the WebP muxer refused frame " + std::to_string(i + 1));
    }
    WebPMuxAnimParams params;
    params.bgcolor = 0xFFFFFFFFu;
    params.loop_count = 0;  // forever
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK ||
        WebPMuxSetCanvasSize(mux.get(), int(width_), int(height_)) != WEBP_MUX_OK)
        throw Error("the WebP muxer refused the animation's parameters");
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK) throw Error("the WebP muxer could not assemble the file");
    std::string file(reinterpret_cast<const char *>(data.bytes), data.size);
    WebPDataClear(&data);
    return file;
}

}  // namespace qtp::render
