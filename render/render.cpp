#include "render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>

#include <unistd.h>

#include "error.h"
#include "module.h"
#include "outputs.h"
#include "picture.h"
#include "png_io.h"

namespace qtp::render {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFFu;  // canvases are transparent, so
constexpr uint32_t kBlack = 0x00000000u;  // --keepAlpha shows the dots alone
constexpr uint32_t kSheetBackground = 0xFF1E1E1Eu;
constexpr uint32_t kSheetGap = 4;

// The module's limits: a width is a SmallInteger, an element count a
// positive 32-bit integer.
constexpr uint64_t kMaxWidth = (uint64_t(1) << 30) - 1;
constexpr uint64_t kMaxPixels = (uint64_t(1) << 31) - 1;
constexpr uint64_t kMaxPngSide = (uint64_t(1) << 31) - 1;

struct SheetLayout {
    uint32_t scale, tiles, columns, rows, tileWidth, tileHeight;
    uint64_t width, height;
};

SheetLayout sheetLayout(const Options &o, uint32_t width, uint32_t height) {
    SheetLayout s;
    s.scale = o.sheetScale ? uint32_t(o.sheetScale) : autoSheetScale(width);
    s.tiles = uint32_t(o.frames / o.sheetEvery);
    s.columns = std::min<uint32_t>(uint32_t(o.sheetColumns), s.tiles);
    s.rows = (s.tiles + s.columns - 1) / s.columns;
    s.tileWidth = std::max<uint32_t>(1, width / s.scale);
    s.tileHeight = std::max<uint32_t>(1, height / s.scale);
    s.width = uint64_t(s.columns) * s.tileWidth + (s.columns + 1) * uint64_t(kSheetGap);
    s.height = uint64_t(s.rows) * s.tileHeight + (s.rows + 1) * uint64_t(kSheetGap);
    return s;
}

bool runsRipples(Command c) { return c == Command::Ripples || c == Command::Demo; }

// Refuses, before anything is allocated, a picture the module cannot take
// or this run could not hold in memory.
void checkSize(const Options &o, const std::string &name, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width > kMaxWidth)
        throw Error(name + ": " + size + " is too wide for the module: a width is a SmallInteger, at most " +
                    std::to_string(kMaxWidth));
    if (pixels > kMaxPixels)
        throw Error(name + ": " + size + " is too large for the module: " + std::to_string(pixels) +
                    " pixels, and a pixel array holds at most " + std::to_string(kMaxPixels));
    // The decoded picture, the source and destination pixel arrays, and for
    // ripples the two height buffers and the contact sheet.
    double bytes = double(pixels) * (o.command == Command::Picture ? 8 : 12);
    if (runsRipples(o.command)) {
        const SheetLayout s = sheetLayout(o, width, height);
        if (s.width > kMaxPngSide || s.height > kMaxPngSide)
            throw Error("the contact sheet of " + name + " would be " + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + ", more than a PNG can hold (see --sheetScale)");
        bytes += double(pixels) * 8 + double(s.width) * double(s.height) * 4;
    }
    const uint64_t mib = uint64_t(std::ceil(bytes / (1 << 20)));
    if (mib > o.maxMemoryMiB)
        throw Error(name + ": " + size + " is too large to hold in memory: " + commandName(o.command) +
                    " would need about " + std::to_string(mib) + " MiB, more than the " +
                    std::to_string(o.maxMemoryMiB) + " MiB of --maxMemory");
}

// One line on standard error, redrawn in place, when it is a terminal.
class Progress {
public:
    Progress() : on_(::isatty(STDERR_FILENO) == 1) {}
    ~Progress() { clear(); }
    void show(const std::string &label, int64_t done, int64_t total) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (done != total && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        std::fprintf(stderr, "\r%s %lld/%lld\033[K", label.c_str(), (long long)done, (long long)total);
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// What the run wrote, for the summary.
struct Written {
    std::string path, size, what;
};

class Run {
public:
    Run(const Options &o, Module &m, const Picture &pic)
        : o_(o), m_(m), width_(pic.width), height_(pic.height), count_(pic.pixels.size()) {
        src_ = m_.pixels(pic.pixels.data(), count_);
    }

    std::vector<Written> written;

    void stage(const std::string &path, const uint32_t *words, uint32_t width, uint32_t height,
               bool alpha, const std::string &what) {
        outputs_.stagePng(path, words, width, height, alpha);
        written.push_back({path, std::to_string(width) + "x" + std::to_string(height) + " " +
                                     (alpha ? "RGBA" : "RGB"),
                           what});
    }

    void picture(const std::string &path) {
        stage(path, m_.words(src_), width_, height_, o_.keepAlpha, "the picture the effects start from");
    }

    void squares(const std::string &path) {
        const Oop dst = canvas();
        for (int32_t i = 1; i <= o_.squaresRepeat; ++i) {
            progress_.show("squares: call", i, o_.squaresRepeat);
            m_.pointillize(src_, dst, int32_t(width_), o_.dotSize, call(i, o_.squaresRepeat));
        }
        progress_.clear();
        stage(path, m_.words(dst), width_, height_, o_.keepAlpha,
              "primitivePointillize, dotSize " + std::to_string(o_.dotSize) + ", " + calls(o_.squaresRepeat) +
                  " on " + canvasName());
    }

    void rounds(const std::string &path) {
        const Oop dst = canvas();
        for (int32_t i = 1; i <= o_.roundsRepeat; ++i) {
            progress_.show("rounds: call", i, o_.roundsRepeat);
            m_.pointillize2Params(src_, dst, int32_t(width_), o_.radius, o_.spacing, call(i, o_.roundsRepeat));
        }
        progress_.clear();
        stage(path, m_.words(dst), width_, height_, o_.keepAlpha,
              "primitivePointillize2Params, radius " + std::to_string(o_.radius) + ", spacing " +
                  std::to_string(o_.spacing) + ", " + calls(o_.roundsRepeat) + " on " + canvasName());
    }

    // Runs the animation with its two height buffers kept between frames and
    // passed in the same order every time, as a caller would.
    void ripples(const std::string &folder) {
        const Oop dst = m_.pixels(count_, 0);
        const Oop previous = m_.heights(count_), current = m_.heights(count_);
        const std::set<int32_t> save(o_.saveFrames.begin(), o_.saveFrames.end());
        const SheetLayout s = sheetLayout(o_, width_, height_);
        std::vector<uint32_t> sheet(size_t(s.width) * s.height, kSheetBackground);
        const size_t digits = std::max<size_t>(3, std::to_string(o_.frames).size());
        std::string shown;

        for (int32_t f = 1; f <= o_.frames; ++f) {
            progress_.show("ripples: frame", f, o_.frames);
            m_.waterRipples1(src_, dst, int32_t(width_), o_.maxDrops, previous, current,
                             "frame " + std::to_string(f) + " of " + std::to_string(o_.frames));
            if (save.count(f)) {
                std::string number = std::to_string(f);
                number.insert(0, digits - number.size(), '0');
                stage(folder + "/ripples-" + number + ".png", m_.words(dst), width_, height_, o_.keepAlpha,
                      "primitiveWaterRipples1 frame " + std::to_string(f) + " of " + std::to_string(o_.frames) +
                          ", maxDrops " + std::to_string(o_.maxDrops));
            }
            if (f % o_.sheetEvery == 0 && uint32_t(f / o_.sheetEvery) <= s.tiles) {
                placeTile(sheet, s, uint32_t(f / o_.sheetEvery - 1), m_.words(dst));
                shown += (shown.empty() ? "" : ", ") + std::to_string(f);
            }
        }
        progress_.clear();
        stage(folder + "/ripples-sheet.png", sheet.data(), uint32_t(s.width), uint32_t(s.height), o_.keepAlpha,
              "contact sheet, frames " + shown + " in rows of " + std::to_string(s.columns) + " at 1/" +
                  std::to_string(s.scale) + " size");
    }

    void commit() { outputs_.commit(); }

private:
    Oop canvas() {
        if (o_.canvas == Canvas::Picture) return m_.pixels(m_.words(src_), count_);
        return m_.pixels(count_, o_.canvas == Canvas::White ? kWhite : kBlack);
    }
    const char *canvasName() const {
        return o_.canvas == Canvas::White ? "a white canvas"
               : o_.canvas == Canvas::Black ? "a black canvas"
                                            : "a copy of the picture";
    }
    static std::string call(int32_t i, int32_t n) {
        return "call " + std::to_string(i) + " of " + std::to_string(n);
    }
    static std::string calls(int32_t n) { return n == 1 ? "1 call" : std::to_string(n) + " calls"; }

    // Each tile pixel is the average of the scale x scale block under it.
    void placeTile(std::vector<uint32_t> &sheet, const SheetLayout &s, uint32_t index, const uint32_t *frame) {
        const uint32_t scale = s.scale;
        const uint32_t bw = std::min(scale, width_), bh = std::min(scale, height_);
        const size_t left = kSheetGap + (index % s.columns) * (s.tileWidth + kSheetGap);
        const size_t top = kSheetGap + (index / s.columns) * (s.tileHeight + kSheetGap);
        for (uint32_t ty = 0; ty < s.tileHeight; ++ty) {
            for (uint32_t tx = 0; tx < s.tileWidth; ++tx) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (uint32_t y = ty * bh; y < ty * bh + bh; ++y)
                    for (uint32_t x = tx * bw; x < tx * bw + bw; ++x) {
                        const uint32_t p = frame[size_t(y) * width_ + x];
                        for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                    }
                const uint32_t n = bw * bh;
                uint32_t word = 0;
                for (int c = 0; c < 4; ++c) word |= ((sum[c] + n / 2) / n) << (8 * c);
                sheet[(top + ty) * s.width + left + tx] = word;
            }
        }
    }

    const Options &o_;
    Module &m_;
    uint32_t width_, height_;
    size_t count_;
    Oop src_;
    Outputs outputs_;
    Progress progress_;
};

}  // namespace

void run(const Options &o, std::ostream &out) {
    const auto start = std::chrono::steady_clock::now();
    const std::string name = o.input.empty() ? "the built-in picture" : o.input;
    const SizeCheck check = [&](uint32_t w, uint32_t h) { checkSize(o, name, w, h); };

    Picture pic;
    if (o.input.empty()) {
        check(o.builtinWidth, o.builtinHeight);
        pic = builtinPicture(o.builtinWidth, o.builtinHeight);
    } else {
        pic = readPng(o.input, check);
    }

    Module module(qtp::Plugin::defaultPath());
    std::vector<Written> written;
    {
        Run run(o, module, pic);
        pic.pixels = std::vector<uint32_t>();  // the module's copy is the one used from here on
        const std::string &dest = o.out;
        switch (o.command) {
        case Command::Picture: run.picture(dest); break;
        case Command::Squares: run.squares(dest); break;
        case Command::Rounds: run.rounds(dest); break;
        case Command::Ripples: run.ripples(dest); break;
        case Command::Demo:
            run.picture(dest + "/picture.png");
            run.squares(dest + "/squares.png");
            run.rounds(dest + "/rounds.png");
            run.ripples(dest);
            break;
        }
        run.commit();
        written = run.written;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t wide = 0;
    for (const Written &w : written) wide = std::max(wide, w.path.size());
    out << "module   " << module.path() << "\n";
    out << "picture  " << (o.input.empty() ? "built-in" : o.input) << ", " << pic.width << "x" << pic.height
        << "\n";
    for (const Written &w : written)
        out << "wrote    " << w.path << std::string(wide - w.path.size() + 2, ' ') << w.size << "  " << w.what
            << "\n";
    char tail[64];
    std::snprintf(tail, sizeof tail, "%zu file%s in %.2f s", written.size(), written.size() == 1 ? "" : "s",
                  seconds);
    out << tail << "\n";
}

}  // namespace qtp::render
