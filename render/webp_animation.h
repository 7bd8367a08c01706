// The ripples' animated WebP: each frame encoded on the workers as a whole
// picture, in any order, and the file assembled in frame order at the end.
#ifndef QTP_RENDER_WEBP_ANIMATION_H
#define QTP_RENDER_WEBP_ANIMATION_H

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
    // `lossy` < 0: lossless, the pixels exact; else the quality 0-100.
    Animation(Workers &workers, uint32_t width, uint32_t height, int frames, int fps, int lossy);
    // Takes the frame's pixel words, opaque unless the animation keeps alpha;
    // frames are numbered from 0.
    void add(int index, std::shared_ptr<const std::vector<uint32_t>> words);
    // After workers.finish(): the file.
    std::string assemble() const;

private:
    Workers &workers_;
    uint32_t width_, height_;
    int fps_, lossy_;
    std::vector<std::string> encoded_;
};

}  // namespace qtp::render

#endif
