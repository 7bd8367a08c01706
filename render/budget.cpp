#include "budget.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "error.h"
#include "module_limits.h"
#include "sheet.h"
#include "workers.h"

namespace qtp::render {

namespace {

constexpr uint64_t kMaxPngSide = (uint64_t(1) << 31) - 1;

}  // namespace

uint64_t physicalMemoryMiB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return uint64_t(1) << 20;  // unknown: a TiB
    return uint64_t(pages) * uint64_t(size) >> 20;
}

// Each encoder may hold several times its frame, so fewer of them on
// pictures so large that all would need over 2 GiB.
unsigned encodersFor(uint64_t pixels) {
    const uint64_t fit = (uint64_t(2) << 30) / std::max<uint64_t>(1, pixels * 16);
    return unsigned(std::max<uint64_t>(1, std::min<uint64_t>(encoderThreads(), fit)));
}

// Two for each encoder, as long as they hold at most about 1 GiB.
unsigned backlogFor(uint64_t pixels) {
    const uint64_t fit = (uint64_t(1) << 30) / std::max<uint64_t>(1, pixels * 4);
    return unsigned(std::max<uint64_t>(1, std::min<uint64_t>(2 * encoderThreads(), fit)));
}

void checkSize(const Options &o, const std::string &name, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width > kMaxWidth)
        throw Error(name + ": " + size + " is too wide for the module: a width is a SmallInteger, at most " +
                    std::to_string(kMaxWidth));
    if (pixels > kMaxPixels)
        throw Error(name + ": " + size + " is too large for the module: " + std::to_string(pixels) +
                    " pixels, and a pixel array holds at most " + std::to_string(kMaxPixels));
    // The decoded picture, the source and destination pixel arrays and a copy
    // being encoded; for ripples the two height buffers, the contact sheet
    // and the frames waiting for the encoders.
    double bytes = double(pixels) * (o.command == Command::Picture ? 12 : 16);
    if (o.command == Command::Ripples || o.command == Command::Demo) {
        const SheetLayout s = sheetLayout(o, width, height);
        if (s.width > kMaxPngSide || s.height > kMaxPngSide)
            throw Error("the contact sheet of " + name + " would be " + std::to_string(s.width) + "x" +
                        std::to_string(s.height) + ", more than a PNG can hold (see --sheet-scale)");
        // Each waiting frame is a copy, and an encoder at work holds about
        // as much again.
        bytes += double(pixels) * (8 + 4.0 * backlogFor(pixels) + 16.0 * encodersFor(pixels)) +
                 double(s.width) * double(s.height) * 4;
    }
    const uint64_t mib = uint64_t(std::ceil(bytes / (1 << 20)));
    if (mib > o.maxMemoryMiB)
        throw Error(name + ": " + size + " is too large to hold in memory: " + commandName(o.command) +
                    " would need about " + std::to_string(mib) + " MiB, more than the " +
                    std::to_string(o.maxMemoryMiB) + " MiB of --max-memory");
}

}  // namespace qtp::render
