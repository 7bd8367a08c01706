/*
 * Runs the command's effects one module call after another on the calling thread, and hands copies
 * of the results to worker threads for encoding. The calls go claim(), execute(), written(): the
 * first reserves an output slot for each path, the second looks those slots up and has them
 * filled, the third joins each description with the finished file's size. Pixels leave the module
 * through a pool of reused buffers, so the effects can go on drawing while earlier results are
 * still being encoded.
 */
#include "job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "budget.h"
#include "output_names.h"
#include "png_write.h"
#include "sheet.h"
#include "webp_animation.h"
#include "workers.h"

namespace qtp::render {

namespace {

// Both have alpha 0. Without --keep-alpha, copy() sets the alpha byte, so an untouched white word
// 0x00FFFFFF is handed on as 0xFFFFFFFF.
constexpr uint32_t kWhite = 0x00FFFFFFu;  // canvases are transparent, so
constexpr uint32_t kBlack = 0x00000000u;  // --keep-alpha shows the dots alone

// Pads to the digits of the frame total, at least three, so that names sort in frame order: frame
// 7 of 24 is numbered 007, frame 7 of 1200 is 0007. A number with more digits than that would wrap
// the unsigned subtraction, so f must not exceed o.frames.
std::string frameName(const Options &o, const std::string &folder, int32_t f) {
    const size_t digits = std::max<size_t>(3, std::to_string(o.frames).size());
    std::string number = std::to_string(f);
    number.insert(0, digits - number.size(), '0');
    return folder + "/" + kFramePrefix + number + ".png";
}

// "1 frame", "2 frames".
std::string count(int64_t n, const char *thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// A file's size as people read it: "912 bytes", "381 kB", "18.3 MB".
std::string byteSize(uint64_t bytes) {
    char text[32];
    // The units are decimal: 999 stays in bytes, 1000 is 1 kB, and 18,300,000 is 18.3 MB.
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%llu byte%s", (unsigned long long)bytes, bytes == 1 ? "" : "s");
    else if (bytes < 1000 * 1000)
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

using Frame = std::shared_ptr<const std::vector<uint32_t>>;

// Buffers ready for reuse. The calling thread takes them and whichever thread drops a frame's last
// reference puts them back, hence the mutex.
struct FramePool {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> free;
};

}  // namespace

// One thread drives this object, but the jobs it submits reach back into it through `this`, so it
// must stay in place until they have ended.
class Job::Work {
public:
    // The backlog of 1 only serves until execute() sets the plan's backlog and capacity, which it
    // does before the first job is submitted.
    Work(const Options &o, Outputs &outputs, Progress &progress)
        : o_(o), outputs_(outputs), progress_(progress), workers_(encoderThreads(o.jobs), 1) {}

    // Every output, claimed before any work.
    void claim() {
        // The paths claimed here must be the very strings the effects build later: slots are
        // looked up with at(), which throws for a path that was not claimed.
        const std::string &dest = o_.out;
        switch (o_.command) {
        case Command::Picture:
        case Command::Squares:
        case Command::Rounds: file(dest); break;
        case Command::Ripples: claimRipples(dest); break;
        case Command::Demo:
            for (const char *name : {kPictureFile, kSquaresFile, kRoundsFile}) file(dest + "/" + name);
            claimRipples(dest);
            break;
        }
    }

    // Takes the picture's pixels: the module's copy is the one used from here on.
    void execute(Module &m, Picture &pic, const Plan &plan) {
        plan_ = plan;
        m_ = &m;
        width_ = pic.width;
        height_ = pic.height;
        count_ = pic.pixels.size();
        src_ = m.pixels(pic.pixels.data(), count_);
        // Assigning a new vector gives the memory back, where clear() would keep the capacity. The
        // size and the module's copy must be taken before this.
        pic.pixels = std::vector<uint32_t>();
        workers_.setBacklog(plan.backlog);
        workers_.setCapacity(plan.capacity);
        const std::string &dest = o_.out;
        switch (o_.command) {
        case Command::Picture: picture(dest); break;
        case Command::Squares: squares(dest); break;
        case Command::Rounds: rounds(dest); break;
        case Command::Ripples: ripples(dest); break;
        case Command::Demo:
            picture(dest + "/" + kPictureFile);
            squares(dest + "/" + kSquaresFile);
            rounds(dest + "/" + kRoundsFile);
            ripples(dest);
            break;
        }
        // The clock starts after the last module call, so waited_ leaves out encoding that
        // overlapped the effects but includes assembling the animation.
        const auto start = std::chrono::steady_clock::now();
        // Every job is in by now, so the total stays as it first shows.
        workers_.finish(
            [&] { progress_.show("encoding: row", int64_t(workers_.unitsDone()), int64_t(workers_.unitsTotal())); });
        // The file can be assembled only once every frame is encoded, so this follows finish().
        // The size text grows from, say, "640x480 WebP" to "640x480 WebP, 24 frames"; written()
        // adds the bytes.
        if (animation_) {
            outputs_.fill(slots_.at(animationPath_), animation_->assemble());
            written_[animationPath_].size += ", " + count(o_.frames, "frame");
        }
        progress_.clear();
        waited_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Goes by order_, because the map would sort by path. The byte size is appended to a copy, so
    // asking twice does not add it twice. Before execute() has described every claimed path, at()
    // throws.
    std::vector<Written> written() const {
        std::vector<Written> all;
        for (const std::string &p : order_) {
            all.push_back(written_.at(p));
            all.back().size += ", " + byteSize(outputs_.size(slots_.at(p)));
        }
        return all;
    }
    double waited() const { return waited_; }

private:
    void file(const std::string &path) {
        slots_[path] = outputs_.claim(path);
        order_.push_back(path);
    }

    void claimRipples(const std::string &dest) {
        // For an animation alone, `dest` is the file itself and not a folder, and no sheet or
        // frame is claimed. ripples() makes the same distinction.
        if (animationAlone(o_)) {
            file(dest);
            return;
        }
        for (int32_t f : o_.saveFrames) file(frameName(o_, dest, f));
        file(dest + "/" + kSheetFile);
        if (o_.animation) file(dest + "/" + kAnimationFile);
    }

    // Encodes `words` as the PNG at `path` on a worker.
    void save(const std::string &path, Frame words, uint32_t width, uint32_t height, const std::string &what) {
        const bool alpha = o_.keepAlpha;
        written_[path] = {path, std::to_string(width) + "x" + std::to_string(height) + " " + (alpha ? "RGBA" : "RGB"),
                          what};
        // Looked up here and passed to the job by value, so that slots_ and written_ stay with the
        // calling thread and need no lock.
        const size_t slot = slots_.at(path);
        const int level = o_.compression;
        const unsigned threads = encoderThreads(o_.jobs);
        // The job's own reference to `words` keeps the pixels alive until it is done. It is
        // submitted with the most memory it may hold and with its height as its share of the
        // progress total, which the callback advances as rows are encoded.
        workers_.submit(
            [this, slot, words, width, height, alpha, level, threads] {
                outputs_.fill(slot, encodePng(words->data(), width, height, alpha, level, threads,
                                              [this](uint32_t rows) { workers_.advance(rows); }));
            },
            pngJobBytes(uint64_t(width) * height, alpha, threads), height);
    }

    // A copy for the encoders, opaque unless the alpha bytes are kept: RGB
    // files drop them anyway, and the animation shows the same pixels.
    // Buffers come back to a pool when the encoders are done with them, so
    // that an animation's frames reuse memory the kernel has already given.
    Frame copy(Oop oop) {
        std::vector<uint32_t> *buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(pool_->mutex);
            if (!pool_->free.empty()) {
                buffer = pool_->free.back().release();
                pool_->free.pop_back();
            }
        }
        // A reused buffer still holds an older picture; that does no harm, as the loop below
        // overwrites all count_ words.
        if (!buffer) buffer = new std::vector<uint32_t>(count_);
        const uint32_t *w = m_->words(oop);
        uint32_t *to = buffer->data();
        const uint32_t opaque = o_.keepAlpha ? 0 : 0xFF000000u;
        for (size_t i = 0; i < count_; ++i) to[i] = w[i] | opaque;
        // The deleter holds the pool itself rather than `this`, so the mutex and the list exist
        // for as long as any frame does.
        std::shared_ptr<FramePool> pool = pool_;
        return Frame(buffer, [pool, buffer](const std::vector<uint32_t> *) {
            std::lock_guard<std::mutex> lock(pool->mutex);
            pool->free.emplace_back(buffer);
        });
    }

    void picture(const std::string &path) {
        save(path, copy(src_), width_, height_, "the picture the effects start from");
    }

    void squares(const std::string &path) {
        // All calls draw on this one canvas, each over what the earlier ones left, and only the
        // final state is copied and saved.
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
        const bool only = animationAlone(o_);
        const Oop dst = m_->pixels(count_, 0);
        const Oop previous = m_->heights(count_), current = m_->heights(count_);
        // This set hides the method of the same name, hence this->save() below.
        const std::set<int32_t> save(o_.saveFrames.begin(), o_.saveFrames.end());
        const SheetLayout s = sheetLayout(o_, width_, height_);
        // Stays empty for an animation alone, which places no tiles.
        std::vector<uint32_t> sheet(only ? 0 : size_t(s.width) * s.height, kSheetBackground);
        if (o_.animation) {
            animationPath_ = only ? folder : folder + "/" + kAnimationFile;
            animation_ = std::make_unique<Animation>(
                workers_, Animation::Format{width_, height_, o_.frames, o_.fps, o_.lossy, o_.keepAlpha},
                webpJobBytes(count_, o_.lossy < 0), plan_.animationBytes);
            written_[animationPath_] = {animationPath_,
                                        std::to_string(width_) + "x" + std::to_string(height_) + " WebP",
                                        std::string("animation, ") + std::to_string(o_.fps) + " frames a second, " +
                                            (o_.lossy < 0 ? "lossless" : "lossy quality " + std::to_string(o_.lossy)) +
                                            ", max-drops " + std::to_string(o_.maxDrops)};
        }
        // The next tile to place. Only this one is compared with each frame, so s.frames must
        // ascend without repeats: with tiles for 1, 5 and 9, a frame out of order would hold up
        // all tiles after it.
        size_t tile = 0;
        std::string shown;

        for (int32_t f = 1; f <= o_.frames; ++f) {
            progress_.show("ripples: frame", f, o_.frames);
            m_->waterRipples1(src_, dst, int32_t(width_), o_.maxDrops, previous, current,
                              "frame " + std::to_string(f) + " of " + std::to_string(o_.frames));
            // The module still computes frames nobody wants, since the height buffers carry the
            // water on to the next one; only the copy is saved.
            if (!animation_ && !save.count(f) && !(tile < s.frames.size() && s.frames[tile] == f)) continue;
            // One copy serves the animation, the PNG and the sheet. The jobs cannot read dst
            // itself, because the next call draws on it.
            const Frame frame = copy(dst);
            if (animation_) {
                // The loop counts frames from 1, the animation from 0.
                animation_->add(f - 1, frame);
            }
            if (only) continue;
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
        // The sheet is moved into a pointer of its own and not into a pooled buffer, since those
        // all have the picture's size.
        this->save(folder + "/" + kSheetFile, std::make_shared<const std::vector<uint32_t>>(std::move(sheet)),
                   uint32_t(s.width), uint32_t(s.height),
                   "contact sheet, frames " + shown + " in rows of " + std::to_string(s.columns) + " at 1/" +
                       std::to_string(s.scale) + " size");
    }

    Oop canvas() {
        // A separate object with the picture's words, so that drawing on it leaves src_ whole for
        // the next call or effect.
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

    // These three are references: what they name must outlive the Job.
    const Options &o_;
    Outputs &outputs_;
    Progress &progress_;
    Module *m_ = nullptr;
    Plan plan_{};
    uint32_t width_ = 0, height_ = 0;
    size_t count_ = 0;
    Oop src_ = 0;
    std::map<std::string, size_t> slots_;
    std::map<std::string, Written> written_;
    std::vector<std::string> order_;
    std::unique_ptr<Animation> animation_;
    std::shared_ptr<FramePool> pool_ = std::make_shared<FramePool>();
    std::string animationPath_;
    double waited_ = 0;
    Workers workers_;  // last: its jobs use everything above until it is gone
};

Job::Job(const Options &o, Outputs &outputs, Progress &progress)
    : work_(std::make_unique<Work>(o, outputs, progress)) {}
// Defined here, where Work is complete, because unique_ptr needs the whole type to delete it.
Job::~Job() = default;
void Job::claim() { work_->claim(); }
void Job::execute(Module &module, Picture &picture, const Plan &plan) { work_->execute(module, picture, plan); }
std::vector<Written> Job::written() const { return work_->written(); }
double Job::waited() const { return work_->waited(); }

}  // namespace qtp::render
