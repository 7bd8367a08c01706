// Frames of the effects through the host and the built libraries: the module
// (which picks its vector kernel by CPU) and its variants (variants.h), beside
// a floor that only moves the frame's data.
//
//   qtp_bench            Google Benchmark's usual report
//   qtp_bench --table    the same runs, then a table with the ratios
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include <time.h>
#include <vector>

#include "loaded_module.h"
#include "variants.h"
#include "vm.h"

namespace {

using qtp::LoadedModule;
using qtp::Oop;
using qtp::Vm;

using Path = qtp::Variant;

const LoadedModule &loaded(const Path &path) { return LoadedModule::shared(path.path); }

// The calling thread's CPU time; on Windows (wine) the wall clock, as the
// thread's CPU clock there moves in steps of 10 ms, longer than a call.
double threadCpuSeconds() {
#ifdef _WIN32
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

Oop picture(Vm &vm, size_t cells) {
    std::vector<uint32_t> pixels(cells);
    std::mt19937 rng(7);
    for (uint32_t &p : pixels) p = uint32_t(rng());
    return vm.words(pixels);
}

constexpr int kMaxDrops = 10;
constexpr int kWarmUpFrames = 60;

// The paths a row times: the builds of this tree, and with
// QTP_BENCH_BASELINE=/path/to/libQuelvarinTestPlugin.so another build of the
// module (an older commit's, say) as the path "baseline", timed in the same
// process and interleaved with the others repetition by repetition.
std::vector<Path> paths() {
    std::vector<Path> all(std::begin(qtp::kVariants), std::end(qtp::kVariants));
    if (const char *baseline = std::getenv("QTP_BENCH_BASELINE")) all.push_back({"baseline", baseline, "unknown"});
    return all;
}

// Runs f on a thread of its own, which has not drawn a random number yet, as
// a VM's thread making its first call; answers that thread's CPU time.
template <typename F>
double onFreshThread(F f) {
    double seconds = 0;
    std::thread([&] {
        const double start = threadCpuSeconds();
        f();
        seconds = threadCpuSeconds() - start;
    }).join();
    return seconds;
}

// A bound VM with a picture, a destination and two height buffers at rest
// for one ripple call of w x h: what both ripple rows set up.
struct RippleCall {
    RippleCall(benchmark::State &state, const LoadedModule &plugin, int32_t w, int32_t h)
        : plugin(plugin), cells(size_t(w) * h) {
        if (vm.bind(plugin) != 1) state.SkipWithError("plugin refused the proxy");
        receiver = vm.pointers(1);
        src = picture(vm, cells);
        dst = vm.words(cells);
        prev = vm.words(cells);
        cur = vm.words(cells);
        args = {src, dst, Vm::integer(w), Vm::integer(kMaxDrops), prev, cur};
    }
    qtp::CallResult call() { return vm.call(plugin, "primitiveWaterRipples1", receiver, args); }

    const LoadedModule &plugin;
    Vm vm;
    const size_t cells;
    Oop receiver, src, dst, prev, cur;
    std::vector<Oop> args;
};

// One ripple frame per iteration, on buffers that already carry waves
// (kWarmUpFrames frames on this thread first): the frames of a running
// animation, whose displacements send the gather all over its rows.
void ripples(benchmark::State &state, Path path, int32_t w, int32_t h) {
    RippleCall c(state, loaded(path), w, h);
    auto frame = [&] {
        const qtp::CallResult r = c.call();
        if (r.failed || !r.violations.empty()) state.SkipWithError("the call failed");
        c.vm.stack.clear();
    };
    for (int n = 0; n < kWarmUpFrames; ++n) frame();
    for (auto _ : state) frame();
    state.counters["pixels"] = double(c.cells);
}

// Shaped like a VM's first frame: one call on a fresh thread (random state
// 1), with buffers at rest and a destination never painted, counting that
// thread's CPU time. Heights at rest displace nothing, so the gather reads
// each pixel's own source.
void ripplesFirstFrame(benchmark::State &state, Path path, int32_t w, int32_t h) {
    RippleCall c(state, loaded(path), w, h);
    for (auto _ : state) {
        for (Oop o : {c.dst, c.prev, c.cur}) std::memset(c.vm.wordData(o), 0, c.cells * 4);
        bool ok = false;
        const double seconds = onFreshThread([&] {
            const qtp::CallResult r = c.call();
            ok = !r.failed && r.violations.empty();
        });
        if (!ok) state.SkipWithError("the call failed");
        c.vm.stack.clear();
        state.SetIterationTime(seconds);
    }
    state.counters["pixels"] = double(c.cells);
    state.counters["freshThread"] = 1;
}

// What any frame must do at least: read the source and write the
// destination, read and write both height buffers.
void rippleFloor(benchmark::State &state, int32_t w, int32_t h) {
    Vm vm;
    const size_t cells = size_t(w) * h;
    const Oop src = picture(vm, cells), dst = vm.words(cells), prev = vm.words(cells, 1), cur = vm.words(cells, 2);
    const uint32_t *S = vm.wordData(src);
    uint32_t *D = vm.wordData(dst), *P = vm.wordData(prev), *C = vm.wordData(cur);
    for (auto _ : state) {
        for (size_t i = 0; i < cells; ++i) {
            D[i] = S[i];
            const uint32_t p = P[i];
            P[i] = C[i];
            C[i] = p;
        }
        benchmark::DoNotOptimize(D);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(cells);
}

// Where a dot call's random sequence starts, and on what destination. How
// many dots a call paints follows from the sequence alone, and varies by
// several times from one start to another (at 1920 x 1080, spacing 2, a
// thread's first call paints 1831 dots; one started 4206 draws later, 15625),
// so rows that start differently time different work.
enum class DotStart {
    // kDotStarts fixed places of the sequence (701 x k 3 x 3 calls first, two
    // draws each), one destination painted over and over. Starts 1 to 7 pick
    // up the first call's own sequence 1402 x k draws in wherever that call
    // is longer, and paint its last dots again: these rows weigh long calls.
    Spread,
    // The thread's first call (random state 1), as a VM's first call of the
    // effect; the destination the earlier iterations painted.
    FirstCall,
    // The same on a destination that has never been painted (all zero).
    FreshDestination,
};

constexpr int kDotStarts = 8;

// One dot effect call per iteration at 1920 x 1080, on a thread of its own,
// counting only that call's CPU time.
void dots(benchmark::State &state, Path path, const char *primitive, std::vector<int32_t> shape, DotStart start) {
    const LoadedModule &plugin = loaded(path);
    Vm vm;
    if (vm.bind(plugin) != 1) state.SkipWithError("plugin refused the proxy");
    const int32_t w = 1920, h = 1080;
    const size_t cells = size_t(w) * h;
    const Oop receiver = vm.pointers(1), src = picture(vm, cells), dst = vm.words(cells);
    std::vector<Oop> args = {src, dst, Vm::integer(w)};
    for (int32_t v : shape) args.push_back(Vm::integer(v));
    const Oop tinySrc = vm.words(9), tinyDst = vm.words(9);
    const std::vector<Oop> tinyArgs = {tinySrc, tinyDst, Vm::integer(3), Vm::integer(1)};
    int64_t call = 0;
    for (auto _ : state) {
        if (start == DotStart::FreshDestination) std::memset(vm.wordData(dst), 0, cells * 4);
        bool ok = false;
        double seconds = 0;
        std::thread([&] {
            if (start == DotStart::Spread)
                for (int64_t n = 0; n < (call % kDotStarts) * 701; ++n) {
                    vm.call(plugin, "primitivePointillize", receiver, tinyArgs);
                    vm.stack.clear();
                }
            const double began = threadCpuSeconds();
            const qtp::CallResult r = vm.call(plugin, primitive, receiver, args);
            seconds = threadCpuSeconds() - began;
            ok = !r.failed && r.violations.empty();
        }).join();
        if (!ok) state.SkipWithError("the call failed");
        vm.stack.clear();
        state.SetIterationTime(seconds);
        ++call;
    }
    state.counters["pixels"] = double(cells);
    state.counters["freshThread"] = 1;
}

void copyFloor(benchmark::State &state) {
    Vm vm;
    const size_t cells = size_t(1920) * 1080;
    const Oop src = picture(vm, cells), dst = vm.words(cells);
    for (auto _ : state) {
        std::memcpy(vm.wordData(dst), vm.wordData(src), cells * 4);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(cells);
}

void registerAll() {
    const std::vector<Path> all = paths();
    const std::pair<int32_t, int32_t> sizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
    for (const auto &s : sizes) {
        const std::string size = std::to_string(s.first) + "x" + std::to_string(s.second);
        for (const Path &p : all)
            benchmark::RegisterBenchmark(("ripples " + size + "/" + p.name).c_str(), ripples, p, s.first, s.second)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ripples " + size + "/floor").c_str(), rippleFloor, s.first, s.second)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Path &p : all)
        if (std::strcmp(p.name, "plain") == 0 || std::strcmp(p.name, "module") == 0 ||
            std::strcmp(p.name, "baseline") == 0)
            benchmark::RegisterBenchmark((std::string("ripples 1920x1080 first frame/") + p.name).c_str(),
                                         ripplesFirstFrame, p, 1920, 1080)
                ->UseManualTime()
                ->Iterations(16)
                ->Unit(benchmark::kMillisecond);
    const struct {
        const char *label, *primitive;
        std::vector<int32_t> shape;
    } dotCases[] = {
        {"square dots 3", "primitivePointillize", {3}},
        {"round dots r5 s1", "primitivePointillize2Params", {5, 1}},
        {"round dots r5 s2", "primitivePointillize2Params", {5, 2}},
        {"round dots r20 s1", "primitivePointillize2Params", {20, 1}},
        {"round dots r20 s2", "primitivePointillize2Params", {20, 2}},
        {"round dots r50 s1", "primitivePointillize2Params", {50, 1}},
        // One dot far larger than the picture, clipped to it: its cost is
        // the picture's area, however big the dot.
        {"square dots 2^29", "primitivePointillize", {1 << 29}},
        {"round dots r2^30-1 s2^29", "primitivePointillize2Params", {(1 << 30) - 1, 1 << 29}},
    };
    const struct {
        const char *suffix;
        DotStart start;
    } starts[] = {{"", DotStart::Spread},
                  {" first call", DotStart::FirstCall},
                  {" fresh destination", DotStart::FreshDestination}};
    for (const auto &st : starts)
        for (const auto &d : dotCases) {
            const std::string label = std::string(d.label) + st.suffix;
            for (const Path &p : all) {
                // The dots have no vector kernel: each variant paints them as the module does.
                if (std::strcmp(p.name, "plain") != 0 && std::strcmp(p.name, "module") != 0 &&
                    std::strcmp(p.name, "baseline") != 0)
                    continue;
                benchmark::RegisterBenchmark((label + "/" + p.name).c_str(), dots, p, d.primitive, d.shape, st.start)
                    ->UseManualTime()
                    ->Iterations(4 * kDotStarts)
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark((label + "/floor").c_str(), copyFloor)->Unit(benchmark::kMillisecond);
        }
}

// Which build's libraries the table's rows time: the 32-bit ones (what a
// user's VM loads) say so, the Windows DLLs' apart from the Linux library's.
#ifdef _WIN32
const char *const kBuild = sizeof(void *) == 4 ? "win32 " : "win64 ";
#else
const char *const kBuild = sizeof(void *) == 4 ? "i386 " : "";
#endif

// The console report, then one table row per case and path: time per call
// (the best of the repetitions, which a busy machine disturbs least), per
// pixel, and the ratios to the plain loops and to the floor.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;  // without "/iterations:8" and the like
            const size_t slash = name.rfind('/');
            Row &row = rows_[name.substr(0, slash)][name.substr(slash + 1)];
            // CPU time: on a shared machine the wall clock also counts waiting.
            // (Dot calls time their own thread, reported as manual time.)
            const double ms = run.counters.count("freshThread") ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            const double seconds = ms / 1e3;  // reported in milliseconds
            if (row.seconds == 0 || seconds < row.seconds) row.seconds = seconds;  // the best repetition
            row.pixels = run.counters.at("pixels");
            if (std::find(order_.begin(), order_.end(), name.substr(0, slash)) == order_.end())
                order_.push_back(name.substr(0, slash));
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n| case | path | ms per call | ns per pixel | x plain | x floor |\n");
        std::printf("|---|---|---:|---:|---:|---:|\n");
        for (const std::string &c : order_) {
            const std::map<std::string, Row> &paths = rows_[c];
            const double plain = paths.count("plain") ? paths.at("plain").seconds : 0;
            const double floorSeconds = paths.count("floor") ? paths.at("floor").seconds : 0;
            std::vector<const char *> order;
            for (const Path &p : qtp::kVariants) order.push_back(p.name);
            order.push_back("baseline");
            order.push_back("floor");
            for (const char *p : order) {
                if (!paths.count(p)) continue;
                const Row &r = paths.at(p);
                std::printf("| %s | %s%s | %.3f | %.2f | %.3f | %.2f |\n", c.c_str(), kBuild, p, r.seconds * 1e3,
                            r.seconds * 1e9 / r.pixels, plain > 0 ? r.seconds / plain : 0,
                            floorSeconds > 0 ? r.seconds / floorSeconds : 0);
            }
        }
    }

private:
    struct Row {
        double seconds = 0, pixels = 1;
    };
    std::map<std::string, std::map<std::string, Row>> rows_;
    std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char **argv) {
    bool table = false;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0)
            table = true;
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    registerAll();
    if (table) {
        TableReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
