#include "budget.h"

#include <algorithm>
#include <cmath>

#include "error.h"
#include "module_limits.h"
#include "sheet.h"
#include "workers.h"

namespace qtp::render {

namespace {

constexpr uint64_t kMaxPngSide = (uint64_t(1) << 31) - 1;

// What the program takes before any picture: code, libraries, the threads'
// stacks and the allocator's own.
constexpr double kProgramBytes = 12 << 20;
// What a PNG encoder's thread holds beside the picture's bytes: a band of
// filtered rows and its compressed bytes.
constexpr double kPngThreadBytes = 6 << 20;
// What a WebP encoder holds a pixel: lossy, its colour planes and output;
// lossless, its copies of the picture and its tables.
constexpr double kLossyBytes = 8;
constexpr double kLosslessBytes = 24;
// The most the encoders and their waiting frames take together by default.
constexpr double kWorkingBytes = 256 << 20;

}  // namespace

Plan planRun(const Options &o, const std::string &name, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width > kMaxWidth)
        throw Error(name + ": " + size + " is too wide for the module: a width is a SmallInteger, at most " +
                    std::to_string(kMaxWidth));
    if (pixels > kMaxPixels)
        throw Error(name + ": " + size + " is too large for the module: " + std::to_string(pixels) +
                    " pixels, and a pixel array holds at most " + std::to_string(kMaxPixels));
    const bool ripples = o.command == Command::Ripples || o.command == Command::Demo;
    const bool animation = ripples && o.animation;
    uint64_t sheet = 0;
    if (ripples) {
        const SheetLayout s = sheetLayout(o, width, height);
        if (s.width > kMaxPngSide || s.height > kMaxPngSide)
            throw Error("the contact sheet of " + name + " would be " + std::to_string(s.width) + "x" +
                        std::to_string(s.height) + ", more than a PNG can hold (see --sheet-scale)");
        sheet = s.width * s.height * 4;
    }

    // Bytes a pixel: the decoded picture and the module's objects (source,
    // destinations, height buffers), held all run.
    double objects = 4 + 4;
    if (o.command == Command::Squares || o.command == Command::Rounds) objects += 4;
    if (ripples) objects += 12;
    if (o.command == Command::Demo) objects += 8;
    const double fixed = kProgramBytes + double(pixels) * objects + double(sheet);
    const double frame = double(pixels) * 4;
    const double png = double(pngJobBytes(pixels, o.keepAlpha, encoderThreads(o.jobs)));
    const double job = animation ? std::max(png, double(webpJobBytes(pixels, o.lossy < 0))) : png;
    // The encoded frames until the file is written.
    const double encoded = animation ? double(pixels) * o.frames * (o.lossy < 0 ? 1.0 : 0.15) : 0;

    // At the least one job at work and one frame waiting.
    const double limit = double(o.maxMemoryMiB) * (1 << 20);
    const double least = fixed + encoded + job + frame;
    if (least > limit) {
        const std::string need = std::to_string(uint64_t(std::ceil(least / (1 << 20))));
        throw Error("--max-memory " + std::to_string(o.maxMemoryMiB) + " is too little for " + commandName(o.command) +
                    " of " + name + " (" + size + "): it needs about " + need + " MiB; give --max-memory " + need +
                    " or more");
    }
    // More jobs and waiting frames as the memory allows: a quarter of it for
    // waiting frames, up to two for each encoder. By default no more than a
    // few hundred MiB in all, however much the machine has, but room for
    // four animation frames at once, so that a large photo's animation is not
    // encoded one frame at a time.
    const double wanted =
        animation ? std::max(kWorkingBytes, 4 * (double(webpJobBytes(pixels, o.lossy < 0)) + frame)) : kWorkingBytes;
    const double share = std::max(job + frame, std::min(limit - fixed - encoded, wanted));
    const unsigned backlog =
        unsigned(std::clamp<double>(std::floor(share / 4 / frame), 1, 2.0 * encoderThreads(o.jobs)));
    const double capacity = share - backlog * frame;
    // The encoders the memory lets work at once, when it is fewer than the
    // threads they have: the run is slower for the ceiling.
    const unsigned threads = encoderThreads(o.jobs);
    const unsigned atOnce = unsigned(std::clamp<double>(std::floor(capacity / job), 1, threads));
    const unsigned slowed = share < wanted && atOnce < threads ? atOnce : 0;
    return {backlog, uint64_t(capacity), uint64_t(std::max(encoded, limit - fixed - share)), slowed};
}

uint64_t pngJobBytes(uint64_t pixels, bool alpha, unsigned threads) {
    // The filtered rows in bands, their compressed bytes, the stream they
    // make and the file: each at most about the samples' size.
    const double samples = double(pixels) * (alpha ? 4 : 3);
    const double bands = std::ceil(samples / (4 << 20));
    return uint64_t(double(pixels) * 4 + samples * 3 + kPngThreadBytes * std::min<double>(threads, bands));
}

uint64_t webpJobBytes(uint64_t pixels, bool lossless) {
    return uint64_t(double(pixels) * (4 + (lossless ? kLosslessBytes : kLossyBytes)));
}

}  // namespace qtp::render
