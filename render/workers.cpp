/*
 * Runs queued jobs in order on a fixed set of threads, with one mutex and one condition variable
 * for all waiting. submit() queues a job, work() runs it unlocked, and finish() waits until
 * nothing is queued or running. The first exception from a job is kept, and submit() and finish()
 * rethrow it.
 */
#include "workers.h"

#include <algorithm>
#include <chrono>

namespace qtp::render {

Workers::Workers(unsigned threads, unsigned backlog) : backlog_(std::max(1u, backlog)) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { work(); });
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (std::thread &t : threads_) t.join();
}

void Workers::submit(std::function<void()> job, uint64_t bytes, uint64_t units) {
    // Counted before the wait, so the total already includes a job the backlog holds up.
    unitsTotal_ += units;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < backlog_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back({std::move(job), bytes});
    changed_.notify_all();
}

void Workers::setBacklog(unsigned backlog) {
    std::lock_guard<std::mutex> lock(mutex_);
    backlog_ = std::max(1u, backlog);
}

void Workers::setCapacity(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = bytes;
}

void Workers::finish(const std::function<void()> &tick) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return (queue_.empty() && running_ == 0) || failure_; })) {
        if (tick) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    if (failure_) std::rethrow_exception(failure_);
}

void Workers::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // The next job starts when its memory fits beside the running ones'
        // (or nothing runs), so that jobs of every size take their turn.
        changed_.wait(lock, [&] {
            // Only the front job is considered: with a capacity of 100 and 60 held, a front job of
            // 50 waits, and so does a 10 behind it. A job of 150 starts once nothing runs.
            return stopping_ || (!queue_.empty() && (running_ == 0 || held_ + queue_.front().bytes <= capacity_));
        });
        if (stopping_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        held_ += job.bytes;
        changed_.notify_all();
        lock.unlock();
        std::exception_ptr failed;
        try {
            job.run();
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        --running_;
        held_ -= job.bytes;
        // Later failures are dropped, and the workers go on with the queue.
        if (failed && !failure_) failure_ = failed;
        changed_.notify_all();
    }
}

// 0 gives 1 too, where a plain subtraction would wrap; 4 gives 3.
unsigned encoderThreads(unsigned jobs) { return jobs > 1 ? jobs - 1 : 1; }

}  // namespace qtp::render
