/*
 * Runs one command from end to end: claims the output paths, loads a picture, drives the module's
 * effects on the calling thread and encodes the results on workers. `run` owns the parts and their
 * order; `claim` has to come before `execute`, because `save` looks up the slots that `file`
 * stored. Pixels go from the decoded picture into the module's array, from there through `copy`
 * into pooled buffers, and on to PNG or animation jobs that fill the slots. The commit waits until
 * `execute` has seen those jobs finish, so an error before then leaves the outputs uncommitted.
 */
#include "render.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

#include <unistd.h>

#include "encode.h"
#include "error.h"
#include "module.h"
#include "outputs.h"
#include "picture.h"
#include "png_io.h"

namespace qtp::render {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFFu;  // canvases are transparent, so
constexpr uint32_t kBlack = 0x00000000u;  // --keep-alpha shows the dots alone
constexpr uint32_t kSheetBackground = 0xFF1E1E1Eu;
constexpr uint32_t kSheetLabel = 0xFFDCDCDCu;
constexpr uint32_t kSheetGap = 4;

// The module's limits: a width is a SmallInteger, an element count a
// positive 32-bit integer.
constexpr uint64_t kMaxWidth = (uint64_t(1) << 30) - 1;
constexpr uint64_t kMaxPixels = (uint64_t(1) << 31) - 1;
constexpr uint64_t kMaxPngSide = (uint64_t(1) << 31) - 1;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// --- the contact sheet ----------------------------------------------------------

// Glyphs of 5x7 pixels, a row of five bits each, for the tile labels.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// Bit 4 is the leftmost column: the first row of '0' is 14, binary 01110, which lights the middle
// three of the five. The table has just the digits and the letters of "frame"; a new label text
// may need more glyphs.
constexpr Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'f', {6, 9, 8, 28, 8, 8, 8}},     {'r', {0, 0, 22, 25, 16, 16, 16}},
    {'a', {0, 0, 14, 1, 15, 17, 15}},    {'m', {0, 0, 26, 21, 21, 17, 17}}, {'e', {0, 0, 14, 17, 31, 16, 14}},
};

// The total width and height are 64-bit so that checkSize can compare them with the PNG limit
// before they are narrowed for the encoder.
struct SheetLayout {
    uint32_t scale, tiles, columns, rows, tileWidth, tileHeight, font, labelHeight;
    uint64_t width, height;
    std::vector<int32_t> frames;  // shown, in order
};

SheetLayout sheetLayout(const Options &o, uint32_t width, uint32_t height) {
    SheetLayout s;
    s.scale = o.sheetScale ? uint32_t(o.sheetScale) : autoSheetScale(width);
    s.frames = sheetFrames(o.frames, o.sheetEvery);
    s.tiles = uint32_t(s.frames.size());
    s.columns = std::min<uint32_t>(uint32_t(o.sheetColumns), s.tiles);
    // Rounds up, so a last row may be partly filled: 10 tiles in 4 columns give (10 + 3) / 4 = 3
    // rows. There must be at least one tile and one column, as the column count is the divisor.
    s.rows = (s.tiles + s.columns - 1) / s.columns;
    // A picture narrower than the scale still gets a tile one pixel wide. Otherwise the remainder
    // is left out: 1001 pixels at scale 4 give 250, and the last column is not shown.
    s.tileWidth = std::max<uint32_t>(1, width / s.scale);
    s.tileHeight = std::max<uint32_t>(1, height / s.scale);
    s.font = s.tileWidth >= 120 ? 2 : 1;
    // Room for seven glyph rows and a margin of font + 1 above and below: 2 + 7 + 2 = 11 at font
    // 1, 3 + 14 + 3 = 20 at font 2.
    s.labelHeight = 9 * s.font + 2;  // below each tile: "frame N"
    // One more gap than columns, for the outer edges: 3 tiles of 250 take 750 + 4 * 4 = 766
    // pixels.
    s.width = uint64_t(s.columns) * s.tileWidth + (s.columns + 1) * uint64_t(kSheetGap);
    s.height = uint64_t(s.rows) * (s.tileHeight + s.labelHeight) + (s.rows + 1) * uint64_t(kSheetGap);
    return s;
}

void drawLabel(std::vector<uint32_t> &sheet, const SheetLayout &s, size_t left, size_t top, const std::string &text) {
    size_t x = left;
    for (char c : text) {
        const Glyph *g = std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const Glyph &k) { return k.c == c; });
        // A character without a glyph, such as the space, draws nothing but still moves the pen.
        // Pixels past the tile's right edge are cut off, so a long label cannot run into the next
        // tile or wrap into the next row of the sheet.
        if (g != std::end(kGlyphs))
            for (uint32_t row = 0; row < 7 * s.font; ++row)
                for (uint32_t col = 0; col < 5 * s.font; ++col)
                    if (x + col < left + s.tileWidth && (g->rows[row / s.font] >> (4 - col / s.font) & 1))
                        sheet[(top + row) * s.width + x + col] = kSheetLabel;
        // Five columns of glyph and one blank, all times the font scale.
        x += 6 * s.font;
    }
}

// Each tile pixel is the average of the scale x scale block under it.
void placeTile(std::vector<uint32_t> &sheet, const SheetLayout &s, uint32_t index, const uint32_t *frame,
               uint32_t width, uint32_t height, int32_t number) {
    const uint32_t scale = s.scale;
    // The block shrinks to the picture when a side is shorter than the scale: 3 pixels wide at
    // scale 8 is one tile pixel averaging all 3. On longer sides tileWidth * scale is at most the
    // width, so no block reads past a row.
    const uint32_t bw = std::min(scale, width), bh = std::min(scale, height);
    // Tiles fill the sheet row by row: with 4 columns, index 5 is in the second column of the
    // second row.
    const size_t left = kSheetGap + (index % s.columns) * (s.tileWidth + kSheetGap);
    const size_t top = kSheetGap + (index / s.columns) * (s.tileHeight + s.labelHeight + kSheetGap);
    for (uint32_t ty = 0; ty < s.tileHeight; ++ty) {
        for (uint32_t tx = 0; tx < s.tileWidth; ++tx) {
            // The four bytes of the word are summed apart, alpha included. The sums stay within 32
            // bits for blocks up to 4096 x 4096.
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t y = ty * bh; y < ty * bh + bh; ++y)
                for (uint32_t x = tx * bw; x < tx * bw + bw; ++x) {
                    const uint32_t p = frame[size_t(y) * width + x];
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            const uint32_t n = bw * bh;
            uint32_t word = 0;
            // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2)
            // / 4 = 3, not 2.
            for (int c = 0; c < 4; ++c) word |= ((sum[c] + n / 2) / n) << (8 * c);
            sheet[(top + ty) * s.width + left + tx] = word;
        }
    }
    drawLabel(sheet, s, left, top + s.tileHeight + s.font + 1, "frame " + std::to_string(number));
}

// --- what the run writes --------------------------------------------------------

bool runsRipples(Command c) { return c == Command::Ripples || c == Command::Demo; }

bool endsWithWebp(const std::string &path) {
    if (path.size() < 5) return false;
    // The comparison ignores case, so "X.WebP" counts too. The cast below matters because tolower
    // is undefined for negative char values, which bytes outside ASCII can be.
    std::string tail = path.substr(path.size() - 5);
    for (char &c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".webp";
}

// ripples --out x.webp (or -): the animation alone.
bool animationOnly(const Options &o) { return o.command == Command::Ripples && (o.out == "-" || endsWithWebp(o.out)); }

std::string frameName(const Options &o, const std::string &folder, int32_t f) {
    // Pads to three digits, or to the length of the frame total when that is longer, so that names
    // sort in frame order: frame 7 of 24 is 007, of 1200 it is 0007. `f` must not exceed the
    // total, or the padding count below would wrap.
    const size_t digits = std::max<size_t>(3, std::to_string(o.frames).size());
    std::string number = std::to_string(f);
    number.insert(0, digits - number.size(), '0');
    return folder + "/ripples-" + number + ".png";
}

// Refuses, before anything is allocated, a picture the module cannot take
// or this run could not hold in memory.
void checkSize(const Options &o, const std::string &name, uint32_t width, uint32_t height, unsigned backlog,
               unsigned encoders) {
    // Widened before multiplying: the product of two 32-bit sides can pass 32 bits but fits in 64.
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
    // With a backlog of 8 and 4 encoders, ripples add 8 + 32 + 64 = 104 bytes a pixel to the 16
    // above, so 120 a pixel before the sheet is counted.
    if (runsRipples(o.command)) {
        const SheetLayout s = sheetLayout(o, width, height);
        if (s.width > kMaxPngSide || s.height > kMaxPngSide)
            throw Error("the contact sheet of " + name + " would be " + std::to_string(s.width) + "x" +
                        std::to_string(s.height) + ", more than a PNG can hold (see --sheet-scale)");
        // Each waiting frame is a copy, and an encoder at work holds about
        // as much again.
        bytes += double(pixels) * (8 + 4.0 * backlog + 16.0 * encoders) + double(s.width) * double(s.height) * 4;
    }
    // Rounded up, so a part of a MiB counts as a whole one against the limit.
    const uint64_t mib = uint64_t(std::ceil(bytes / (1 << 20)));
    if (mib > o.maxMemoryMiB)
        throw Error(name + ": " + size + " is too large to hold in memory: " + commandName(o.command) +
                    " would need about " + std::to_string(mib) + " MiB, more than the " +
                    std::to_string(o.maxMemoryMiB) + " MiB of --max-memory");
}

// One line on standard error, redrawn in place, when it is a terminal.
class Progress {
public:
    Progress() : on_(::isatty(STDERR_FILENO) == 1) {}
    // Also runs while an exception unwinds, so an error message printed afterwards starts on an
    // empty line.
    ~Progress() { clear(); }
    void show(const std::string &label, int64_t done, int64_t total) {
        if (!on_) return;
        const auto now = Clock::now();
        // The first and last steps get through regardless of time, so a short job is still seen
        // and a finished one ends on its full count.
        if (done != total && done != 1 && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        // The carriage return goes back to the start of the line, and the escape sequence erases
        // what a longer earlier text left to the right.
        std::fprintf(stderr, "\r%s %lld/%lld\033[K", label.c_str(), (long long)done, (long long)total);
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }

private:
    bool on_;
    bool shown_ = false;
    Clock::time_point last_{};
};

// One line of the summary: where the output goes, its dimensions and format, and how it was made.
struct Written {
    std::string path, size, what;
};

using Frame = std::shared_ptr<const std::vector<uint32_t>>;

// Buffers waiting for reuse. `copy` takes them without resizing, so they must all have the
// picture's pixel count. The lock is needed because a buffer comes back on whichever thread drops
// the last reference to it.
struct FramePool {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> free;
};

class Run {
public:
    // The picture's size is not known yet; `execute` sets the backlog and the concurrency from it
    // before the first job is submitted.
    Run(const Options &o, Outputs &outputs, Progress &progress)
        : o_(o), outputs_(outputs), progress_(progress), workers_(encoderThreads(), 1) {}

    // Encoders at work at once: each may hold several times its frame, so
    // fewer of them on pictures so large that all would need over 2 GiB.
    static unsigned encoders(uint64_t pixels) {
        // For 10 million pixels, 2 GiB / 160 MB allows 13 encoders, cut to the thread count if
        // that is lower; for 100 million it allows 1. The inner max keeps zero pixels from
        // dividing by zero, the outer one leaves at least one encoder.
        const uint64_t fit = (uint64_t(2) << 30) / std::max<uint64_t>(1, pixels * 16);
        return unsigned(std::max<uint64_t>(1, std::min<uint64_t>(encoderThreads(), fit)));
    }
    // Frames copied for the encoders and not yet taken up: two for each
    // encoder, as long as they hold at most about 1 GiB.
    static unsigned backlog(uint64_t pixels) {
        // For 10 million pixels, 1 GiB / 40 MB allows 26 waiting frames; with 8 encoder threads
        // the result is 16, twice the threads.
        const uint64_t fit = (uint64_t(1) << 30) / std::max<uint64_t>(1, pixels * 4);
        return unsigned(std::max<uint64_t>(1, std::min<uint64_t>(2 * encoderThreads(), fit)));
    }

    // Every output, claimed before any work.
    void claim() {
        // The paths built here have to match those in `execute` letter for letter, since they are
        // the keys to the slots. The order of the claims is also the order of the summary.
        const std::string &dest = o_.out;
        switch (o_.command) {
        case Command::Picture:
        case Command::Squares:
        case Command::Rounds: file(dest); break;
        case Command::Ripples: claimRipples(dest); break;
        case Command::Demo:
            for (const char *name : {"picture.png", "squares.png", "rounds.png"}) file(dest + "/" + name);
            claimRipples(dest);
            break;
        }
    }

    // Takes the picture's pixels: the module's copy is the one used from here on.
    void execute(Module &m, Picture &pic) {
        m_ = &m;
        width_ = pic.width;
        height_ = pic.height;
        count_ = pic.pixels.size();
        src_ = m.pixels(pic.pixels.data(), count_);
        // Assigning a new vector gives the memory back, which clear() would not do, as it keeps
        // the capacity.
        pic.pixels = std::vector<uint32_t>();
        workers_.setBacklog(backlog(count_));
        workers_.setConcurrency(encoders(count_));
        const std::string &dest = o_.out;
        switch (o_.command) {
        case Command::Picture: picture(dest); break;
        case Command::Squares: squares(dest); break;
        case Command::Rounds: rounds(dest); break;
        case Command::Ripples: ripples(dest); break;
        case Command::Demo:
            picture(dest + "/picture.png");
            squares(dest + "/squares.png");
            rounds(dest + "/rounds.png");
            ripples(dest);
            break;
        }
        const auto start = Clock::now();
        // Jobs already finished are taken off both numbers, so the count covers the wait alone:
        // with 30 submitted and 25 done, it runs up to 5/5.
        const unsigned before = workers_.done();
        workers_.finish([&] { progress_.show("encoding: picture", workers_.done() - before, pending_ - before); });
        // Assembled only once `finish` has returned, because the frames handed to the workers have
        // to be encoded first.
        if (animation_) {
            outputs_.fill(slots_.at(animationPath_), animation_->assemble());
            written_[animationPath_].size += ", " + std::to_string(o_.frames) + " frames";
        }
        progress_.clear();
        waited_ = since(start);
    }

    // Listed in the order of the claims, not in the map's order by path. A claimed path that got
    // no entry in `written_` makes at() throw, so an effect has to record each file claimed for
    // it.
    std::vector<Written> written() const {
        std::vector<Written> all;
        for (const std::string &p : order_) all.push_back(written_.at(p));
        return all;
    }
    double waited() const { return waited_; }

private:
    void file(const std::string &path) {
        slots_[path] = outputs_.claim(path);
        order_.push_back(path);
    }

    // Has to name the same files that `ripples` will produce under the same options; a path saved
    // there but not claimed here has no slot, and the lookup throws.
    void claimRipples(const std::string &dest) {
        if (animationOnly(o_)) {
            file(dest);
            return;
        }
        for (int32_t f : o_.saveFrames) file(frameName(o_, dest, f));
        file(dest + "/ripples-sheet.png");
        if (o_.animation) file(dest + "/ripples.webp");
    }

    // Encodes `words` as the PNG at `path` on a worker.
    void save(const std::string &path, Frame words, uint32_t width, uint32_t height, const std::string &what) {
        const bool alpha = o_.keepAlpha;
        written_[path] = {path, std::to_string(width) + "x" + std::to_string(height) + " " + (alpha ? "RGBA" : "RGB"),
                          what};
        // Looked up on the calling thread, so that the job carries a plain number and no worker
        // touches the maps. The job also holds `words`, which keeps the buffer out of the pool
        // until the encoding is over.
        const size_t slot = slots_.at(path);
        const int level = o_.compression;
        // Changed only on the calling thread, here and in `ripples`, so it needs no lock.
        ++pending_;
        workers_.submit([this, slot, words, width, height, alpha, level] {
            outputs_.fill(slot, encodePng(words->data(), width, height, alpha, level, encoderThreads()));
        });
    }

    // A copy for the encoders, opaque unless the alpha bytes are kept: RGB
    // files drop them anyway, and the animation shows the same pixels.
    // Buffers come back to a pool when the encoders are done with them, so
    // that an animation's frames reuse memory the kernel has already given.
    Frame copy(Oop oop) {
        // The encoders need pixels of their own: the ripples draw the next frame into the same
        // array while earlier ones are still being encoded.
        std::vector<uint32_t> *buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(pool_->mutex);
            if (!pool_->free.empty()) {
                buffer = pool_->free.back().release();
                pool_->free.pop_back();
            }
        }
        // Allocated outside the lock, so a thread returning a buffer does not wait for it. A
        // pooled buffer already has count_ elements, and all of them are overwritten below.
        if (!buffer) buffer = new std::vector<uint32_t>(count_);
        const uint32_t *w = m_->words(oop);
        uint32_t *to = buffer->data();
        const uint32_t opaque = o_.keepAlpha ? 0 : 0xFF000000u;
        // OR with 0xFF000000 forces the alpha byte to 255 and leaves the colours: 0x00102030
        // becomes 0xFF102030. With --keep-alpha the mask is 0 and the word is unchanged.
        for (size_t i = 0; i < count_; ++i) to[i] = w[i] | opaque;
        std::shared_ptr<FramePool> pool = pool_;
        // Dropping the last reference puts the buffer back instead of deleting it. The deleter
        // holds the pool too, so the pool lasts as long as the frames that must return to it.
        return Frame(buffer, [pool, buffer](const std::vector<uint32_t> *) {
            std::lock_guard<std::mutex> lock(pool->mutex);
            pool->free.emplace_back(buffer);
        });
    }

    void picture(const std::string &path) {
        save(path, copy(src_), width_, height_, "the picture the effects start from");
    }

    void squares(const std::string &path) {
        // One canvas serves all the calls, and it is saved once, after the last of them.
        const Oop dst = canvas();
        for (int32_t i = 1; i <= o_.squaresRepeat; ++i) {
            progress_.show("squares: call", i, o_.squaresRepeat);
            m_->pointillize(src_, dst, int32_t(width_), o_.dotSize, call(i, o_.squaresRepeat));
        }
        progress_.clear();
        save(path, copy(dst), width_, height_,
             "primitivePointillize, dot-size " + std::to_string(o_.dotSize) + ", " + calls(o_.squaresRepeat) + " on " +
                 canvasName());
    }

    void rounds(const std::string &path) {
        const Oop dst = canvas();
        for (int32_t i = 1; i <= o_.roundsRepeat; ++i) {
            progress_.show("rounds: call", i, o_.roundsRepeat);
            m_->pointillize2Params(src_, dst, int32_t(width_), o_.radius, o_.spacing, call(i, o_.roundsRepeat));
        }
        progress_.clear();
        save(path, copy(dst), width_, height_,
             "primitivePointillize2Params, radius " + std::to_string(o_.radius) + ", spacing " +
                 std::to_string(o_.spacing) + ", " + calls(o_.roundsRepeat) + " on " + canvasName());
    }

    // Runs the animation with its two height buffers kept between frames and
    // passed in the same order every time, as a caller would. Every frame
    // goes to the animation; the saved ones also to their PNG files.
    void ripples(const std::string &folder) {
        // When set, no sheet is built and no PNG is saved; `folder` is then the path of the
        // animation itself, or "-".
        const bool only = animationOnly(o_);
        const Oop dst = m_->pixels(count_, 0);
        const Oop previous = m_->heights(count_), current = m_->heights(count_);
        // This local set hides the member function of the same name, which is why the calls below
        // are written this->save.
        const std::set<int32_t> save(o_.saveFrames.begin(), o_.saveFrames.end());
        const SheetLayout s = sheetLayout(o_, width_, height_);
        std::vector<uint32_t> sheet(only ? 0 : size_t(s.width) * s.height, kSheetBackground);
        if (o_.animation) {
            animationPath_ = only ? folder : folder + "/ripples.webp";
            animation_ = std::make_unique<Animation>(workers_, width_, height_, o_.frames, o_.fps, o_.lossy);
            written_[animationPath_] = {animationPath_,
                                        std::to_string(width_) + "x" + std::to_string(height_) + " WebP",
                                        std::string("animation, ") + std::to_string(o_.fps) + " frames a second, " +
                                            (o_.lossy < 0 ? "lossless" : "lossy quality " + std::to_string(o_.lossy)) +
                                            ", max-drops " + std::to_string(o_.maxDrops)};
        }
        // The position in s.frames of the next frame to go on the sheet. It moves on only at a
        // match, so the list must be ascending and hold no number twice: with 1, 5, 9 it waits at
        // 5 while frames 2 to 4 pass.
        size_t tile = 0;
        std::string shown;

        for (int32_t f = 1; f <= o_.frames; ++f) {
            progress_.show("ripples: frame", f, o_.frames);
            m_->waterRipples1(src_, dst, int32_t(width_), o_.maxDrops, previous, current,
                              "frame " + std::to_string(f) + " of " + std::to_string(o_.frames));
            // A frame nobody wants is still computed, because the next one builds on the height
            // buffers; only the copy is saved.
            if (!animation_ && !save.count(f) && !(tile < s.frames.size() && s.frames[tile] == f)) continue;
            const Frame frame = copy(dst);
            if (animation_) {
                // Counted here because the animation's frames do not pass through `save`, yet
                // finish on the same workers and belong in the encoding total. The animation
                // numbers frames from 0, this loop from 1.
                ++pending_;
                animation_->add(f - 1, frame);
            }
            if (only) continue;
            // The PNG shares the copy already given to the animation; a Frame is const, so several
            // jobs may read it at once.
            if (save.count(f))
                this->save(frameName(o_, folder, f), frame, width_, height_,
                           "primitiveWaterRipples1 frame " + std::to_string(f) + " of " + std::to_string(o_.frames) +
                               ", max-drops " + std::to_string(o_.maxDrops));
            if (tile < s.frames.size() && s.frames[tile] == f) {
                placeTile(sheet, s, uint32_t(tile), frame->data(), width_, height_, f);
                shown += (shown.empty() ? "" : ", ") + std::to_string(f);
                ++tile;
            }
        }
        progress_.clear();
        if (only) return;
        // The sheet is moved, not copied, and kept out of the pool, whose buffers all have the
        // picture's size. Its sides fit 32 bits, as checkSize has refused larger ones.
        this->save(folder + "/ripples-sheet.png", std::make_shared<const std::vector<uint32_t>>(std::move(sheet)),
                   uint32_t(s.width), uint32_t(s.height),
                   "contact sheet, frames " + shown + " in rows of " + std::to_string(s.columns) + " at 1/" +
                       std::to_string(s.scale) + " size");
    }

    Oop canvas() {
        if (o_.canvas == Canvas::Picture) return m_->pixels(m_->words(src_), count_);
        return m_->pixels(count_, o_.canvas == Canvas::White ? kWhite : kBlack);
    }
    const char *canvasName() const {
        return o_.canvas == Canvas::White   ? "a white canvas"
               : o_.canvas == Canvas::Black ? "a black canvas"
                                            : "a copy of the picture";
    }
    static std::string call(int32_t i, int32_t n) { return "call " + std::to_string(i) + " of " + std::to_string(n); }
    static std::string calls(int32_t n) { return n == 1 ? "1 call" : std::to_string(n) + " calls"; }

    // A reference, not a copy: changes that `run` makes to its options between `claim` and
    // `execute` are seen here.
    const Options &o_;
    Outputs &outputs_;
    Progress &progress_;
    Module *m_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    size_t count_ = 0;
    Oop src_ = 0;
    // The number that Outputs gave each path when it was claimed; the jobs fill their output by
    // it.
    std::map<std::string, size_t> slots_;
    std::map<std::string, Written> written_;
    std::vector<std::string> order_;
    std::unique_ptr<Animation> animation_;
    std::shared_ptr<FramePool> pool_ = std::make_shared<FramePool>();
    std::string animationPath_;
    unsigned pending_ = 0;
    double waited_ = 0;
    Workers workers_;  // last: its jobs use everything above until it is gone
};

// Composites every pixel with alpha over `rgb`; answers whether any had it.
bool composite(std::vector<uint32_t> &pixels, uint32_t rgb) {
    bool any = false;
    for (uint32_t &p : pixels) {
        const uint32_t a = p >> 24;
        // Opaque pixels stay as they are and do not count, so a picture without transparency is
        // reported as not composited.
        if (a == 0xFF) continue;
        any = true;
        uint32_t word = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const uint32_t fg = p >> (8 * c) & 0xFF, bg = rgb >> (8 * c) & 0xFF;
            // Weighted by alpha and rounded to nearest: black at alpha 128 over white gives (0 +
            // 255 * 127 + 127) / 255 = 127. At alpha 0 the result is exactly the background. The
            // division binds before the shift.
            word |= (fg * a + bg * (255 - a) + 127) / 255 << (8 * c);
        }
        p = word;
    }
    return any;
}

std::string colourName(int64_t rgb) {
    switch (rgb) {
    case 0xFFFFFF: return "white";
    case 0x000000: return "black";
    default: {
        char hex[24];
        // Six digits with leading zeros, so 0x0000FF reads #0000FF.
        std::snprintf(hex, sizeof hex, "#%06llX", (long long)rgb);
        return hex;
    }
    }
}

std::string folderOfExe() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. On
    // failure the result is empty, and modulePath then skips the installed copy.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, size_t(n));
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

}  // namespace

std::string modulePath() {
    // A variable that is set but empty counts as unset.
    if (const char *env = std::getenv("QTP_PLUGIN"); env && *env) return env;
#ifdef QTP_RENDER_INSTALLED_MODULE
    // An installed copy sits at a fixed place relative to the program.
    const std::string dir = folderOfExe();
    if (!dir.empty()) {
        const std::string installed = dir + "/" + QTP_RENDER_INSTALLED_MODULE;
        if (::access(installed.c_str(), R_OK) == 0) return installed;
    }
#endif
    return qtp::Plugin::defaultPath();
}

std::string versionText() {
    std::string build;
    // The same test as in modulePath, so the build line speaks of the module that the line above
    // it names.
    if (const char *env = std::getenv("QTP_PLUGIN"); env && *env) {
        build = "set by QTP_PLUGIN; its build is not known to this program";
    } else {
#if defined(QTP_RENDER_MODULE_PLAIN)
        build = "plain loops only (QTP_REFERENCE_ONLY)";
#else
        // Asked of the processor at run time, so one program may answer differently on two
        // machines.
        build = __builtin_cpu_supports("avx2") ? "fast paths, AVX2 ripples on this CPU"
                                               : "fast paths, SSE2 ripples on this CPU";
#endif
    }
    return std::string("qtp-render ") + QTP_RENDER_VERSION + "\n" + "module   " + modulePath() + "\n" + "build    " +
           build + "\n";
}

void run(const Options &given, std::ostream &stdoutSummary, std::ostream &stderrSummary) {
    const auto start = Clock::now();
    // A private copy, since the defaults are later scaled to the picture's size.
    Options o = given;
    // The order of these declarations matters: `run` below is destroyed first, and with it the
    // workers, whose jobs write into `outputs` and so must end before it goes.
    Progress progress;
    Outputs outputs(o.input, o.force);
    std::ostream *summary = &stdoutSummary;
    std::vector<std::string> timings;
    // Takes the progress line down first, or the text would land on the same terminal line.
    auto say = [&](const std::string &line) {
        if (o.quiet) return;
        progress.clear();
        *summary << line << "\n" << std::flush;
    };

    if (o.out == "-" && ::isatty(STDOUT_FILENO) == 1)
        throw usageError("--out -: standard output is a terminal; redirect it to a file or a pipe");
    Run run(o, outputs, progress);
    run.claim();  // before any work: an unwritable place fails at once
    // Known only after the claims. Summary text mixed into a picture on standard output would
    // spoil it.
    if (outputs.toStandardOutput()) summary = &stderrSummary;

    Module module(modulePath());
    say("module   " + module.path());

    const std::string name = o.input.empty() ? "the built-in picture" : o.input == "-" ? "standard input" : o.input;
    // Uses the same backlog and encoder figures that `execute` sets later, so the estimate
    // describes the run that follows.
    const SizeCheck check = [&](uint32_t w, uint32_t h) {
        checkSize(o, name, w, h, Run::backlog(uint64_t(w) * h), Run::encoders(uint64_t(w) * h));
    };
    auto phase = Clock::now();
    Picture pic;
    if (o.input.empty()) {
        check(o.builtinWidth, o.builtinHeight);
        pic = builtinPicture(o.builtinWidth, o.builtinHeight);
    } else {
        pic = readPng(o.input, check, [&](uint64_t done, uint64_t total) {
            progress.show("decoding: row", int64_t(done), int64_t(total));
        });
        progress.clear();
    }
    std::string line = "picture  " + (o.input.empty() ? std::string("built-in") : name) + ", " +
                       std::to_string(pic.width) + "x" + std::to_string(pic.height);
    // A negative background means none was asked for, and the pixels are then not touched. The
    // note appears only if some pixel was not opaque.
    if (o.background >= 0 && composite(pic.pixels, uint32_t(o.background)))
        line += ", alpha composited over " + colourName(o.background);
    // Has to come before `execute`, which reads the options as they stand after this.
    const std::vector<std::string> scaled = scaleDefaults(o, pic.width, pic.height);
    if (!scaled.empty()) {
        std::string all;
        for (const std::string &s : scaled) all += (all.empty() ? "" : ", ") + s;
        line += "\ndefaults " + all + " (scaled to the picture)";
    }
    say(line);
    timings.push_back("picture " + std::to_string(since(phase)).substr(0, 5) + " s");

    phase = Clock::now();
    run.execute(module, pic);
    // The time of `execute` includes its final wait, which is taken off and shown apart: 3.0 s
    // with 1.2 s of waiting reads as 1.8 and 1.2.
    timings.push_back("effects and encoding " + std::to_string(since(phase) - run.waited()).substr(0, 5) +
                      " s, then waiting for the encoders " + std::to_string(run.waited()).substr(0, 5) + " s");
    phase = Clock::now();
    outputs.commit();
    timings.push_back("commit " + std::to_string(since(phase)).substr(0, 5) + " s");

    const std::vector<Written> written = run.written();
    size_t wide = 0;
    for (const Written &w : written) wide = std::max(wide, w.path.size());
    // Pads paths to the longest plus two, so the sizes line up: beside a path of 12 characters,
    // one of 9 is followed by 5 spaces.
    for (const Written &w : written)
        say("wrote    " + w.path + std::string(wide - w.path.size() + 2, ' ') + w.size + "  " + w.what);
    if (o.verbose)
        for (const std::string &t : timings) say("time     " + t);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%zu file%s in %.2f s", written.size(), written.size() == 1 ? "" : "s",
                  since(start));
    say(tail);
}

}  // namespace qtp::render
