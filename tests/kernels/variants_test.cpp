// Whole calls through the host: the module as built and each variant that
// takes one kernel at most against its plain-loops variant, all loaded side
// by side. The same calls on a fresh thread each must leave every
// object, the stack and the random sequence alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "loaded_module.h"
#include "ripple_kernels.h"
#include "ripples/ripples.h"
#include "variants.h"
#include "vm.h"

namespace qtp {
namespace {

const LoadedModule &plain() { return LoadedModule::shared(kPlain.path); }

// The variants that must give the plain loops' results: all but the plain
// variant itself.
std::vector<std::pair<const char *, const LoadedModule *>> fastVariants() {
    std::vector<std::pair<const char *, const LoadedModule *>> variants;
    for (const Variant &v : kVariants)
        if (&v != &kPlain) variants.push_back({v.name, &LoadedModule::shared(v.path)});
    return variants;
}

struct Session {
    Vm vm;
    std::vector<Vm::Snapshot> states;  // after each call
    std::vector<bool> failures;
    std::vector<Oop> heights;  // buffers whose NaN words may differ in payload
};

using Script = std::function<void(Session &, const LoadedModule &)>;

// Runs the script against one plugin on a thread that has never drawn.
void play(Session &run, const LoadedModule &plugin, const Script &script) {
    std::thread t([&] {
        ASSERT_EQ(1, run.vm.bind(plugin));
        script(run, plugin);
    });
    t.join();
}

void call(Session &run, const LoadedModule &plugin, const char *name, const std::vector<Oop> &args) {
    const CallResult r = run.vm.call(plugin, name, run.vm.pointers(1), args);
    EXPECT_TRUE(r.violations.empty()) << name;
    run.failures.push_back(r.failed);
    run.states.push_back(run.vm.snapshot());
}

bool isNaNWord(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return (w & 0x7F800000u) == 0x7F800000u && (w & 0x007FFFFFu) != 0;
}

// Every object byte for byte, but a word of a height buffer that is a NaN in
// both: the kernels may leave another payload.
bool alike(const Session &run, const Vm::Snapshot &a, const Vm::Snapshot &b) {
    if (a.objects == b.objects) return true;
    if (a.objects.size() != b.objects.size()) return false;
    for (const auto &[oop, bytes] : a.objects) {
        const auto other = b.objects.find(oop);
        if (other == b.objects.end() || other->second.size() != bytes.size()) return false;
        if (other->second == bytes) continue;
        if (std::find(run.heights.begin(), run.heights.end(), oop) == run.heights.end()) return false;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const size_t n = std::min<size_t>(4, bytes.size() - i);
            if (std::memcmp(&bytes[i], &other->second[i], n) == 0) continue;
            if (n < 4 || !isNaNWord(&bytes[i]) || !isNaNWord(&other->second[i])) return false;
        }
    }
    return true;
}

void expectAlike(const Script &script) {
    Session plainSession;
    play(plainSession, plain(), script);
    for (const auto &variant : fastVariants()) {
        SCOPED_TRACE(variant.first);
        Session fast;
        play(fast, *variant.second, script);
        ASSERT_EQ(plainSession.states.size(), fast.states.size());
        for (size_t n = 0; n < fast.states.size(); ++n) {
            SCOPED_TRACE(::testing::Message() << "after call " << n);
            EXPECT_EQ(plainSession.failures[n], fast.failures[n]);
            EXPECT_EQ(plainSession.states[n].stack, fast.states[n].stack);
            EXPECT_TRUE(alike(plainSession, plainSession.states[n], fast.states[n])) << "an object differs";
        }
    }
}

Oop picture(Vm &vm, size_t cells, uint32_t seed) {
    std::vector<uint32_t> pixels(cells);
    std::mt19937 rng(seed);
    for (uint32_t &p : pixels) p = uint32_t(rng());
    return vm.words(pixels);
}

TEST(Variants, RippleFramesAlikeForEveryKindOfBuffer) {
    expectAlike([](Session &run, const LoadedModule &plugin) {
        Vm &vm = run.vm;
        const struct {
            int32_t w, h, maxDrops;
            bool bytes;
            int frames;
        } shapes[] = {{640, 480, 10, false, 8},
                      {333, 211, 41, true, 6},
                      {5, 4, 9, false, 3},
                      {1921, 1080, 10, false, 2},
                      {4100, 30, 10, true, 4}};
        for (const auto &s : shapes) {
            const size_t cells = size_t(s.w) * s.h;
            const Oop src = picture(vm, cells + 3, s.w), dst = vm.words(cells + 3);
            const Oop prev = s.bytes ? vm.bytes(cells * 4 + 2) : vm.words(cells);
            const Oop cur = s.bytes ? vm.bytes(cells * 4) : vm.words(cells + 1);
            for (int n = 0; n < s.frames; ++n)
                call(run, plugin, "primitiveWaterRipples1",
                     {src, dst, Vm::integer(s.w), Vm::integer(s.maxDrops), prev, cur});
        }
        // Shared objects, which the module must treat by the plain loops.
        const Oop src = picture(vm, 48 * 30, 9), dst = vm.words(48 * 30), heights = vm.words(48 * 30);
        const Oop other = vm.words(48 * 30);
        for (int n = 0; n < 3; ++n) {
            call(run, plugin, "primitiveWaterRipples1", {src, dst, Vm::integer(48), Vm::integer(30), other, heights});
            call(run, plugin, "primitiveWaterRipples1", {src, dst, Vm::integer(48), Vm::integer(30), heights, heights});
            call(run, plugin, "primitiveWaterRipples1", {dst, dst, Vm::integer(48), Vm::integer(30), other, heights});
        }
    });
}

// Frames on heights where the kernels' arithmetic turns: NaNs of either
// sign and several payloads (a quiet one, a signalling one), infinities,
// horizontal slopes (x 64) just below, at and just above whole numbers, and
// vertical differences just below, at and just above multiples of 64, where
// the truncation and the shift by 6 step. Drawn per cell, so every kind of
// neighbour meets every other; the NaNs spread as the waves move on.
const uint32_t kTurningHeights[] = {
    0x7FC00000u, 0xFFC00001u, 0x7F800001u, 0xFFA5A5A5u, 0x7F800000u, 0xFF800000u,  // NaNs, infinities
    0x00000000u, 0x3C800000u, 0x3C800008u, 0x3C7FFFF0u, 0xBC800000u, 0xBC800008u,  // 0, +-1/64 and beside
    0x3D000000u, 0x3D000008u, 0x3CFFFFF0u, 0xBD000000u, 0xBCFFFFF0u,  // +-2/64 and beside
    0x42800000u, 0x427FFFF0u, 0x42800010u, 0xC2800000u, 0xC2810000u, 0xC27E0000u,  // +-64 and beside
    0x43000000u, 0x42FFFFF0u, 0xC3000000u, 0x3F000000u, 0xBF000000u,  // +-128, +-1/2
};

TEST(Variants, RippleFramesAlikeOnNaNsAndSlopesAtWholeNumbers) {
    expectAlike([](Session &run, const LoadedModule &plugin) {
        Vm &vm = run.vm;
        const struct {
            int32_t w, h, maxDrops;
        } frames[] = {{37, 23, 1}, {64, 16, 10}, {5, 4, 1}, {130, 9, 10}, {19, 40, 1}};
        std::mt19937 rng(11);
        for (const auto &f : frames) {
            const size_t cells = size_t(f.w) * f.h;
            std::vector<uint32_t> prev(cells), cur(cells);
            for (size_t i = 0; i < cells; ++i) {
                prev[i] = kTurningHeights[rng() % std::size(kTurningHeights)];
                cur[i] = kTurningHeights[rng() % std::size(kTurningHeights)];
            }
            const Oop src = picture(vm, cells, f.w), dst = vm.words(cells);
            const Oop p = vm.words(prev), c = vm.words(cur);
            run.heights.push_back(p);
            run.heights.push_back(c);
            for (int n = 0; n < 3; ++n)
                call(run, plugin, "primitiveWaterRipples1",
                     {src, dst, Vm::integer(f.w), Vm::integer(f.maxDrops), p, c});
        }
    });
}

TEST(Variants, DotsAlike) {
    expectAlike([](Session &run, const LoadedModule &plugin) {
        Vm &vm = run.vm;
        const Oop src = picture(vm, 1920 * 1080, 3), dst = vm.words(1920 * 1080);
        for (int32_t dotSize : {1, 3, 8})
            call(run, plugin, "primitivePointillize", {src, dst, Vm::integer(1920), Vm::integer(dotSize)});
        const int32_t round[][2] = {{5, 1}, {20, 2}, {50, 1}, {0, 1}, {1, 3}, {46341, 200}, {1 << 29, 300}};
        for (const auto &rs : round)
            call(run, plugin, "primitivePointillize2Params",
                 {src, dst, Vm::integer(1920), Vm::integer(rs[0]), Vm::integer(rs[1])});
        const Oop same = picture(vm, 201 * 99 + 4, 4);
        call(run, plugin, "primitivePointillize2Params",
             {same, same, Vm::integer(201), Vm::integer(7), Vm::integer(1)});
        call(run, plugin, "primitivePointillize", {same, same, Vm::integer(201), Vm::integer(5)});
    });
}

// Which kernel a variant's frame really ran, told by the one thing the kernels
// may differ in: the payload a NaN height comes out with. Heights that are
// all NaNs of random payloads and no splash (maxDrops 1) leave a different
// set of payloads for each kernel here, so each variant's words must be those
// of the kernel run in this process that the variant should take on this CPU:
// a dispatch that takes the plain loops, or never AVX2 (or AVX-512) on a CPU
// that has it, fails. What the CPU has is read from CPUID here, apart from
// the module's own query.
constexpr int32_t kNanW = 40, kNanH = 30;

struct NanFrame {
    std::vector<uint32_t> src, prev, cur;
    NanFrame() : src(size_t(kNanW) * kNanH), prev(src.size()), cur(src.size()) {
        std::mt19937 rng(5);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = uint32_t(rng());
            prev[i] = 0x7FC00000u | (rng() & 0x3FFFFFu) | (rng() & 1 ? 0x80000000u : 0);
            cur[i] = 0x7FC00000u | (rng() & 0x3FFFFFu);
        }
    }
};

std::vector<uint32_t> heightsAfter(const LoadedModule &plugin) {
    std::vector<uint32_t> result;
    std::thread([&] {
        Vm vm;
        ASSERT_EQ(1, vm.bind(plugin));
        const NanFrame f;
        const Oop prev = vm.words(f.prev), cur = vm.words(f.cur);
        const CallResult r =
            vm.call(plugin, "primitiveWaterRipples1", vm.pointers(1),
                    {vm.words(f.src), vm.words(f.src.size()), Vm::integer(kNanW), Vm::integer(1), prev, cur});
        ASSERT_FALSE(r.failed);
        result.assign(vm.wordData(prev), vm.wordData(prev) + f.prev.size());
        result.insert(result.end(), vm.wordData(cur), vm.wordData(cur) + f.cur.size());
    }).join();
    return result;
}

std::vector<uint32_t> heightsAfter(RippleKernel k) {
    NanFrame f;
    std::vector<uint32_t> dst(f.src.size());
    rippleKernelEntry(k)({f.src.data(), dst.data(), f.prev.data(), f.cur.data(), kNanW, kNanH});
    f.prev.insert(f.prev.end(), f.cur.begin(), f.cur.end());
    return f.prev;
}

TEST(Variants, EachTakesItsOwnKernel) {
    using K = RippleKernel;
    std::vector<K> runnable = {K::Plain};
    for (const StreamingKernel &k : kStreamingKernels)
        if (k.available()) runnable.push_back(k.id);
    // The payloads depend on how the compiler ordered each kernel's
    // operands (with GCC at -O2 every kernel leaves its own; with clang or
    // the sanitizers some coincide): kernels that cannot be told apart here
    // are named, and with none told apart the test has nothing to say.
    bool told = false;
    for (size_t a = 0; a < runnable.size(); ++a)
        for (size_t b = a + 1; b < runnable.size(); ++b) {
            if (heightsAfter(runnable[a]) != heightsAfter(runnable[b]))
                told = true;
            else
                std::printf("this build cannot tell %s from %s by NaN payloads\n", rippleKernelLabel(runnable[a]),
                            rippleKernelLabel(runnable[b]));
        }
    if (!told) GTEST_SKIP() << "every kernel leaves the same NaN payloads in this build";
    // Each variant takes the widest kernel it has that this CPU runs, as the
    // tests read the CPU.
    std::vector<uint32_t> words(480);
    const RippleFrame apart{words.data(), words.data() + 120, words.data() + 240, words.data() + 360, 12, 10};
    const RippleKernelSet cpu = readCpuFeatures().rippleKernels();
    for (const Variant &b : kVariants) {
        const K want = chooseRippleKernel(kernelNamed(b.widest), cpu, apart);
        EXPECT_TRUE(heightsAfter(LoadedModule::shared(b.path)) == heightsAfter(want))
            << "the " << b.name << " variant did not take " << rippleKernelLabel(want);
    }
}

}  // namespace
}  // namespace qtp
