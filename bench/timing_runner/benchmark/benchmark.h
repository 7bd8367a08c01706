// The part of Google Benchmark's interface that effects_bench.cpp uses, on
// std::chrono and the thread's CPU clock, for builds that have no Google
// Benchmark (the 32-bit Windows DLL's, run under wine). The rows are the
// same source; only the runner differs. It runs each row's repetitions as
// Google Benchmark does: iterations grow until one repetition lasts
// --benchmark_min_time, a row's iteration count (Iterations) is kept as
// given, manual time (SetIterationTime) replaces the clocks' where a row
// asks for it. It understands --benchmark_filter (a regular expression
// searched in the row's name), --benchmark_min_time, --benchmark_repetitions
// and --benchmark_enable_random_interleaving (repetitions taken one round of
// all rows at a time).
#ifndef QTP_TIMING_RUNNER_BENCHMARK_H
#define QTP_TIMING_RUNNER_BENCHMARK_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

namespace internal {

inline double unitPerSecond(TimeUnit u) {
    switch (u) {
    case kNanosecond: return 1e9;
    case kMicrosecond: return 1e6;
    case kMillisecond: return 1e3;
    case kSecond: break;
    }
    return 1;
}

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The calling thread's CPU time, which a shared machine's other work does
// not add to.
inline double threadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The smallest step a clock shows, in seconds, found by reading it until
// it changes; 0 if it stays still for a second of wall time.
inline double smallestStep(double (*clock)()) {
    double best = 1;
    for (int n = 0; n < 5; ++n) {
        const double a = clock(), until = wallSeconds() + 1;
        double b = clock();
        while (b == a && wallSeconds() < until) b = clock();
        if (b == a) return 0;
        best = std::min(best, b - a);
    }
    return best;
}

// What the CPU column counts: the thread's CPU time where its clock moves
// in steps of a microsecond at most, else (wine's moves in 10 ms steps) the
// wall clock, which the runner then says.
inline bool cpuClockFine() {
    static const bool fine = [] {
        const double step = smallestStep(threadCpuSeconds);
        return step > 0 && step <= 1e-6;
    }();
    return fine;
}
inline double cpuSeconds() { return cpuClockFine() ? threadCpuSeconds() : wallSeconds(); }

struct Settings {
    std::string filter = ".";
    double minTime = 0.5;
    int repetitions = 1;
    bool interleave = false;
};

inline Settings &settings() {
    static Settings s;
    return s;
}

}  // namespace internal

class State {
public:
    explicit State(int64_t iterations) : iterations_(iterations) {}

    struct __attribute__((unused)) Value {};  // the loop variable "_" goes unused
    class Iterator {
    public:
        Iterator(State *state, int64_t left) : state_(state), left_(left) {}
        Value operator*() const { return {}; }
        Iterator &operator++() {
            --left_;
            return *this;
        }
        bool operator!=(const Iterator &) {
            if (left_ > 0 && !state_->skipped_) return true;
            state_->stop();
            return false;
        }

    private:
        State *state_;
        int64_t left_;
    };
    Iterator begin() {
        start();
        return {this, iterations_};
    }
    Iterator end() { return {this, 0}; }

    void SkipWithError(const char *message) {
        if (!skipped_) error_ = message;
        skipped_ = true;
    }
    void SetIterationTime(double seconds) { manualSeconds_ += seconds; }

    std::map<std::string, double> counters;

    int64_t iterations() const { return iterations_; }
    bool skipped() const { return skipped_; }
    const std::string &error() const { return error_; }
    double wall() const { return wall_; }
    double cpu() const { return cpu_; }
    double manual() const { return manualSeconds_; }

private:
    void start() {
        wallStart_ = internal::wallSeconds();
        cpuStart_ = internal::cpuSeconds();
    }
    void stop() {
        cpu_ = internal::cpuSeconds() - cpuStart_;
        wall_ = internal::wallSeconds() - wallStart_;
    }

    int64_t iterations_;
    bool skipped_ = false;
    std::string error_;
    double wallStart_ = 0, cpuStart_ = 0, wall_ = 0, cpu_ = 0, manualSeconds_ = 0;
};

// One row's settings, set by the calls chained on RegisterBenchmark.
class Benchmark {
public:
    Benchmark(std::string name, std::function<void(State &)> body) : name_(std::move(name)), body_(std::move(body)) {}
    Benchmark *Unit(TimeUnit u) {
        unit_ = u;
        return this;
    }
    Benchmark *UseManualTime() {
        manual_ = true;
        return this;
    }
    Benchmark *Iterations(int64_t n) {
        iterations_ = n;
        return this;
    }

    const std::string &name() const { return name_; }
    TimeUnit unit() const { return unit_; }
    bool manual() const { return manual_; }
    int64_t iterations() const { return iterations_; }
    void run(State &state) const { body_(state); }

private:
    std::string name_;
    std::function<void(State &)> body_;
    TimeUnit unit_ = kNanosecond;
    bool manual_ = false;
    int64_t iterations_ = 0;  // 0: grown until a repetition lasts the minimum time
};

namespace internal {
inline std::vector<std::unique_ptr<Benchmark>> &registered() {
    static std::vector<std::unique_ptr<Benchmark>> all;
    return all;
}
}  // namespace internal

template <typename F, typename... Args>
Benchmark *RegisterBenchmark(const char *name, F f, Args &&...args) {
    internal::registered().push_back(
        std::make_unique<Benchmark>(name, [f, args...](State &state) mutable { f(state, args...); }));
    return internal::registered().back().get();
}

template <typename T>
inline void DoNotOptimize(T &value) {
    asm volatile("" : "+m"(value) : : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

// One repetition of one row, as a reporter sees it.
class BenchmarkReporter {
public:
    struct Run {
        enum RunType { RT_Iteration, RT_Aggregate };
        struct Name {
            std::string function_name;
        };
        Name run_name;
        RunType run_type = RT_Iteration;
        bool error_occurred = false;
        std::string error_message;
        int64_t iterations = 0;
        double real_accumulated_time = 0, cpu_accumulated_time = 0;  // seconds
        TimeUnit time_unit = kNanosecond;
        std::map<std::string, double> counters;

        double GetAdjustedRealTime() const {
            return real_accumulated_time / double(iterations) * internal::unitPerSecond(time_unit);
        }
        double GetAdjustedCPUTime() const {
            return cpu_accumulated_time / double(iterations) * internal::unitPerSecond(time_unit);
        }
    };
    virtual ~BenchmarkReporter() = default;
    virtual void ReportRuns(const std::vector<Run> &runs) = 0;
    virtual void Finalize() {}
};

// One line per repetition: the row, wall (or manual) time and CPU time per
// iteration, and the iterations.
class ConsoleReporter : public BenchmarkReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        static const char *const units[] = {"ns", "us", "ms", "s"};
        for (const Run &r : runs) {
            if (r.error_occurred) {
                std::printf("%-52s ERROR: %s\n", r.run_name.function_name.c_str(), r.error_message.c_str());
                continue;
            }
            std::printf("%-52s %12.3f %s %12.3f %s %10lld\n", r.run_name.function_name.c_str(), r.GetAdjustedRealTime(),
                        units[r.time_unit], r.GetAdjustedCPUTime(), units[r.time_unit],
                        static_cast<long long>(r.iterations));
        }
        std::fflush(stdout);
    }
};

namespace internal {

// One repetition of a row: with no iteration count of its own, runs with
// more iterations until the repetition lasts the minimum time.
inline BenchmarkReporter::Run runOnce(const Benchmark &b) {
    BenchmarkReporter::Run run;
    run.run_name.function_name = b.name();
    run.time_unit = b.unit();
    int64_t n = b.iterations() > 0 ? b.iterations() : 1;
    for (;;) {
        State state(n);
        b.run(state);
        const double measured = b.manual() ? state.manual() : state.wall();
        if (state.skipped() || b.iterations() > 0 || measured >= settings().minTime || n >= 1000000000) {
            run.iterations = n;
            run.error_occurred = state.skipped();
            run.error_message = state.error();
            run.real_accumulated_time = b.manual() ? state.manual() : state.wall();
            run.cpu_accumulated_time = state.cpu();
            run.counters = state.counters;
            return run;
        }
        // Google Benchmark's growth: aim 40% past the minimum, at most 10x a step.
        const double factor = measured <= settings().minTime / 10 ? 10 : settings().minTime * 1.4 / measured;
        n = std::max(n + 1, int64_t(double(n) * factor));
    }
}

}  // namespace internal

inline void Initialize(int *argc, char **argv) {
    internal::Settings &s = internal::settings();
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *flag) -> const char * {
            const size_t n = std::strlen(flag);
            return a.compare(0, n, flag) == 0 && a.size() > n && a[n] == '=' ? argv[i] + n + 1 : nullptr;
        };
        if (const char *v = value("--benchmark_filter"))
            s.filter = v;
        else if (const char *v = value("--benchmark_min_time"))
            s.minTime = std::strtod(v, nullptr);  // "0.3" and "0.3s" alike
        else if (const char *v = value("--benchmark_repetitions"))
            s.repetitions = std::max(1, std::atoi(v));
        else if (const char *v = value("--benchmark_enable_random_interleaving"))
            s.interleave = std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
}

inline size_t RunSpecifiedBenchmarks(BenchmarkReporter *reporter) {
    const internal::Settings &s = internal::settings();
    const std::regex filter(s.filter);
    std::vector<const Benchmark *> rows;
    for (const auto &b : internal::registered())
        if (std::regex_search(b->name(), filter)) rows.push_back(b.get());
    std::printf("timing runner: wall clock steps %.0f ns, thread CPU clock steps %.0f ns%s\n",
                internal::smallestStep(internal::wallSeconds) * 1e9,
                internal::smallestStep(internal::threadCpuSeconds) * 1e9,
                internal::cpuClockFine() ? "" : ": the CPU column is wall time");
    std::printf("%-52s %15s %15s %10s\n", "row", "time", "CPU", "iterations");
    auto report = [&](const Benchmark *b) { reporter->ReportRuns({internal::runOnce(*b)}); };
    if (s.interleave) {
        for (int r = 0; r < s.repetitions; ++r)
            for (const Benchmark *b : rows) report(b);
    } else {
        for (const Benchmark *b : rows)
            for (int r = 0; r < s.repetitions; ++r) report(b);
    }
    reporter->Finalize();
    return rows.size();
}

inline size_t RunSpecifiedBenchmarks() {
    ConsoleReporter console;
    return RunSpecifiedBenchmarks(&console);
}

inline void Shutdown() {}

}  // namespace benchmark

#endif
