// The threads that encode pictures off the thread that calls the module.
#ifndef QTP_RENDER_WORKERS_H
#define QTP_RENDER_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qtp::render {

// Jobs run on `threads` worker threads, as many at once as their memory
// fits in the capacity (one at least). submit() waits while `backlog` jobs
// are already waiting, so that frames copied for encoding cannot pile up.
class Workers {
public:
    explicit Workers(unsigned threads, unsigned backlog);
    ~Workers();  // drops the jobs not started, waits for the running ones
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // `bytes`: the most the job holds while it runs, its picture included;
    // `units`: its share of the work, for the progress line, which the job
    // reports with advance() as it goes.
    void submit(std::function<void()> job, uint64_t bytes, uint64_t units);
    // Any thread: `units` more of the work done.
    void advance(uint64_t units) { unitsDone_ += units; }
    uint64_t unitsDone() const { return unitsDone_; }
    uint64_t unitsTotal() const { return unitsTotal_; }
    void setBacklog(unsigned backlog);
    // The memory the running jobs may hold together.
    void setCapacity(uint64_t bytes);
    // Waits for every job; rethrows the first failure. `tick` runs on the
    // calling thread about ten times a second meanwhile.
    void finish(const std::function<void()> &tick = {});

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct Job {
        std::function<void()> run;
        uint64_t bytes;
    };
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    unsigned backlog_, running_ = 0;
    uint64_t capacity_ = UINT64_MAX, held_ = 0;
    std::atomic<uint64_t> unitsDone_{0}, unitsTotal_{0};
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// The threads the encoders may use when a run takes `jobs` threads in all:
// all but the one that calls the module, and one at least.
unsigned encoderThreads(unsigned jobs);

}  // namespace qtp::render

#endif
