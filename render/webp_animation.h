// The ripples' animated WebP: each frame encoded on the workers as a whole
// picture, in any order, and the file assembled in frame order at the end.
#ifndef QTP_RENDER_WEBP_ANIMATION_H
#define QTP_RENDER_WEBP_ANIMATION_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workers.h"

namespace qtp::render {

// An animated WebP built frame by frame: each frame is encoded as a whole
// picture on the workers, in any order, and the file is assembled in frame
// order at the end.
class Animation {
public:
    struct Format {
        uint32_t width, height;
        int frames, fps;
        int lossy;  // < 0: lossless, the pixels exact; else the quality 0-100
        bool alpha;  // the frames' alpha bytes are kept
    };
    // Encoding a frame holds at most `jobBytes`, its copy included. The
    // encoded frames may hold at most `maxHeld` bytes until assembled; a
    // frame that takes them past it fails the run.
    Animation(Workers &workers, const Format &format, uint64_t jobBytes, uint64_t maxHeld);
    // Takes the frame's pixel words, opaque unless the animation keeps alpha;
    // frames are numbered from 0.
    void add(int index, std::shared_ptr<const std::vector<uint32_t>> words);
    // After workers.finish(): the file, in pieces to be written one after
    // another (the frames' bytes among them, not copied).
    std::vector<std::string> assemble();

private:
    Workers &workers_;
    uint64_t jobBytes_;
    uint32_t width_, height_;
    int fps_, lossy_;
    bool alpha_;
    uint64_t maxHeld_;
    std::atomic<uint64_t> held_{0};
    std::vector<std::string> encoded_;
};

}  // namespace qtp::render

#endif
