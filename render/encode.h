// Encoding pictures off the thread that calls the module: a pool of worker
// threads, a PNG encoder whose deflate runs in bands on several threads, and
// the frames of an animated WebP encoded one per job and assembled in order.
#ifndef QTP_RENDER_ENCODE_H
#define QTP_RENDER_ENCODE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qtp::render {

// Jobs run on `threads` worker threads. submit() waits while `backlog` jobs
// are already waiting, so that frames copied for encoding cannot pile up.
class Workers {
public:
    explicit Workers(unsigned threads, unsigned backlog);
    ~Workers();  // drops the jobs not started, waits for the running ones
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    void submit(std::function<void()> job);
    void setBacklog(unsigned backlog);
    // At most this many jobs run at once (at most the threads there are).
    void setConcurrency(unsigned jobs);
    // Waits for every job; rethrows the first failure. `tick` runs on the
    // calling thread about ten times a second meanwhile.
    void finish(const std::function<void()> &tick = {});
    unsigned threads() const { return unsigned(threads_.size()); }
    unsigned done() const;  // jobs finished so far

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    unsigned backlog_, concurrency_, running_ = 0, done_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// The threads an encoder may use besides the module's: the CPUs, less one.
unsigned encoderThreads();

// A whole PNG file in memory: 8-bit RGBA when `alpha` is set, else RGB with
// the alpha byte dropped; zlib `level` 0-9. Large pictures are filtered and
// compressed in bands on up to `threads` threads; the file is the same for
// any number of threads.
std::string encodePng(const uint32_t *words, uint32_t width, uint32_t height, bool alpha, int level, unsigned threads);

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
