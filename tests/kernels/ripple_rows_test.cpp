// The streaming ripple rows against the plain loops, frame by frame: the
// same words everywhere, except that where the loops leave a NaN height any
// NaN is right. And the choice of path: any shared memory takes the loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "model.h"
#include "ripple_kernels.h"
#include "ripples/ripples.h"

namespace {

using Kernel = void (*)(const RippleFrame &);
using Variant = StreamingKernel;

using qtp::model::bitsOf;
using qtp::model::isNaNBits;

// Words of a frame's four buffers, each with guard words after its
// width x height cells, and the word offset its cells start at (so that the
// vector loads meet every alignment).
struct Buffers {
    int32_t w, h;
    size_t cells, skew;
    std::vector<uint32_t> src, dst, prev, cur;
    static constexpr size_t kGuard = 9;

    Buffers(int32_t width, int32_t height, size_t offset)
        : w(width),
          h(height),
          cells(size_t(width) * height),
          skew(offset),
          src(offset + cells + kGuard, 0xDEADBEEFu),
          dst(src),
          prev(src),
          cur(src) {}

    RippleFrame frame() { return {src.data() + skew, dst.data() + skew, prev.data() + skew, cur.data() + skew, w, h}; }
    uint32_t &p(size_t i) { return prev[skew + i]; }
    uint32_t &c(size_t i) { return cur[skew + i]; }
};

// Heights that exercise the render's edges: differences land exactly on and
// next to the dx saturation (1/32), the dy steps (-65, -1, 64, 128), the
// 32- and 64-bit truncation limits, and among NaNs, infinities and
// denormals. Picked from a pool, so their differences hit the edges too.
std::vector<float> edgePool() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> pool = {0.0f,
                               -0.0f,
                               1.0f / 64,
                               -1.0f / 64,
                               1.0f / 128,
                               0.5f / 64,
                               -0.5f / 64,
                               std::nextafter(1.0f / 64, 0.0f),
                               std::nextafter(1.0f / 64, 1.0f),
                               1.0f / 32,
                               -1.0f / 32,
                               32.0f,
                               32.5f,
                               64.0f,
                               63.999f,
                               -0.5f,
                               -1.0f,
                               -32.5f,
                               -65.0f,
                               -64.999f,
                               128.0f,
                               127.99f,
                               1e-40f,
                               -1e-45f,
                               1.17549435e-38f,
                               1e9f,
                               -1.1e9f,
                               3e9f,
                               5e18f,
                               -5e18f,
                               1e20f,
                               3.4e38f,
                               -3.4e38f,
                               inf,
                               -inf,
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN()};
    uint32_t signalling = 0x7F800001u, payload = 0xFFC12345u;
    float f;
    std::memcpy(&f, &signalling, 4);
    pool.push_back(f);
    std::memcpy(&f, &payload, 4);
    pool.push_back(f);
    return pool;
}

enum class Heights { Waves, Edges, Wild, Switching };

uint32_t drawHeight(Heights kind, size_t x, size_t y, std::mt19937 &rng) {
    static const std::vector<float> pool = edgePool();
    switch (kind) {
    case Heights::Waves:  // slopes from flat to steep, vertical ones up to a few hundred
        return bitsOf(float(300 * std::sin(x * 0.013 + y * 0.002) * std::sin(y * 0.011)) +
                      std::uniform_real_distribution<float>(-0.01f, 0.01f)(rng));
    case Heights::Edges:
        // Mostly gentle so that neighbours differ by little, sometimes an edge.
        if (rng() % 4) return bitsOf(float(int(rng() % 33) - 16) / 512.0f);
        return bitsOf(pool[rng() % pool.size()]);
    case Heights::Wild: return uint32_t(rng());  // any bits: NaNs of every payload, denormals, huge
    case Heights::Switching:
        // Gentle rows with, every few rows, a height far beyond 2^28 or not
        // a number: blocks switch between the vector render and the cells'.
        if (y % 4 == 1 && rng() % 16 == 0) return bitsOf(pool[rng() % pool.size()]);
        return bitsOf(float(int(rng() % 33) - 16) / 512.0f);
    }
    return 0;
}

void fill(Buffers &b, Heights kind, std::mt19937 &rng) {
    for (size_t i = 0; i < b.cells; ++i) {
        b.src[b.skew + i] = uint32_t(rng());
        b.dst[b.skew + i] = uint32_t(rng());
        b.p(i) = drawHeight(kind, i % b.w, i / b.w, rng);
        b.c(i) = drawHeight(kind, i % b.w + 1, i / b.w, rng);
    }
}

// Splash-like disturbances, so that later frames carry real waves.
void splash(Buffers &b, std::mt19937 &rng) {
    if (b.w < 3 || b.h < 3) return;
    for (int n = 0; n < 4; ++n) {
        const size_t x = 1 + rng() % (b.w - 2), y = 1 + rng() % (b.h - 2);
        b.p(x + y * b.w) = bitsOf(float(rng() % 8) * 0.84f);
    }
}

// Every word equal, heights allowed any NaN where the other is a NaN.
::testing::AssertionResult sameFrame(const Buffers &want, const Buffers &got) {
    auto words = [](const char *what, const std::vector<uint32_t> &a, const std::vector<uint32_t> &b,
                    bool heights) -> std::string {
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i] || (heights && isNaNBits(a[i]) && isNaNBits(b[i]))) continue;
            char text[128];
            std::snprintf(text, sizeof text, "%s word %zu: plain 0x%08X, fast 0x%08X", what, i, unsigned(a[i]),
                          unsigned(b[i]));
            return text;
        }
        return "";
    };
    for (const std::string &fault :
         {words("src", want.src, got.src, false), words("dst", want.dst, got.dst, false),
          words("previous", want.prev, got.prev, true), words("current", want.cur, got.cur, true)})
        if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
}

struct Case {
    int32_t w, h;
    Heights kind;
    int frames;
};

std::string caseName(const Case &c) {
    const char *kinds[] = {"Waves", "Edges", "Wild", "Switching"};
    return std::to_string(c.w) + "x" + std::to_string(c.h) + kinds[int(c.kind)];
}

// Widths around the block sizes (2 to 4 cells) and the interior's length
// (width - 3), odd and even; heights from none to many rows.
const Case kCases[] = {
    {1, 1, Heights::Wild, 2},
    {2, 2, Heights::Edges, 2},
    {3, 3, Heights::Edges, 3},
    {4, 4, Heights::Edges, 3},
    {5, 3, Heights::Wild, 2},
    {3, 7, Heights::Edges, 2},
    {6, 5, Heights::Edges, 3},
    {7, 6, Heights::Wild, 3},
    {10, 4, Heights::Edges, 3},
    {11, 9, Heights::Edges, 4},
    {12, 12, Heights::Wild, 3},
    {13, 5, Heights::Edges, 3},
    {19, 17, Heights::Edges, 4},
    {20, 3, Heights::Wild, 2},
    {35, 33, Heights::Edges, 4},
    {64, 40, Heights::Wild, 3},
    {101, 77, Heights::Edges, 5},
    {257, 31, Heights::Waves, 6},
    {640, 480, Heights::Edges, 3},
    {1921, 1081, Heights::Waves, 2},
    {1920, 1080, Heights::Wild, 1},
    // Rows of thousands of columns.
    {2051, 9, Heights::Edges, 3},
    {4099, 6, Heights::Wild, 2},
    {6003, 40, Heights::Waves, 3},
    {37, 41, Heights::Switching, 4},
    {333, 97, Heights::Switching, 3},
    {2100, 23, Heights::Switching, 2},
};

class RippleRowsTest : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        if (!GetParam().available()) GTEST_SKIP() << "this CPU has no " << GetParam().name;
    }
};

TEST_P(RippleRowsTest, MatchesThePlainLoopsFrameByFrame) {
    uint32_t seed = 1;
    for (const Case &c : kCases) {
        for (size_t skew : {size_t(0), size_t(3)}) {
            SCOPED_TRACE(caseName(c) + " skew " + std::to_string(skew) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed++);
            Buffers want(c.w, c.h, skew);
            fill(want, c.kind, rng);
            Buffers got = want;
            ASSERT_TRUE(rippleRowsApply(got.frame()));
            for (int n = 0; n < c.frames; ++n) {
                rippleWavesPlain(want.frame());
                GetParam().kernel(got.frame());
                ASSERT_TRUE(sameFrame(want, got)) << "frame " << n;
                std::mt19937 again(seed * 7 + n);
                splash(want, again);
                again.seed(seed * 7 + n);
                splash(got, again);
            }
            if (c.w * c.h > 100000) break;  // one alignment is enough for the big ones
        }
    }
}

// A height difference beyond the 32-bit range makes the render take the
// 64-bit truncation's low word; finite ones from 2^31 to 2^63 pick odd rows.
TEST_P(RippleRowsTest, HugeVerticalDifferencesTruncateLikeTheLoops) {
    const float values[] = {2147483648.0f, 3e9f, 4294967296.0f * 1.5f + 128.0f * 64, 1e18f, 9.3e18f, 1e30f};
    for (float v : values) {
        for (int32_t w : {12, 21}) {
            SCOPED_TRACE(std::to_string(v) + " width " + std::to_string(w));
            Buffers want(w, 9, 0);
            std::mt19937 rng(w);
            fill(want, Heights::Edges, rng);
            for (int32_t x = 0; x < w; x += 3) want.c(x + 5 * w) = bitsOf(x % 2 ? v : -v);
            Buffers got = want;
            rippleWavesPlain(want.frame());
            GetParam().kernel(got.frame());
            EXPECT_TRUE(sameFrame(want, got));
        }
    }
}

// The last interior pixel of the third row from the bottom, pushed two rows
// down and two columns right, lands one past the frame's last cell: the
// pixel's own source pixel, not the word after the source. Rows above it
// never reach past the frame, rows below it do. The width puts that pixel
// inside a vector block in every kernel.
TEST_P(RippleRowsTest, ATargetOnePastTheLastCellTakesThePixelsOwn) {
    constexpr int32_t w = 19, h = 8, x = w - 2, y = h - 3;
    Buffers want(w, h, 0);
    std::mt19937 rng(3);
    fill(want, Heights::Edges, rng);
    for (size_t i = 0; i < want.cells; ++i) want.c(i) = bitsOf(0.0f);
    want.c(x + 1 + y * w) = bitsOf(1.0f);  // dx: 64 x (1 - 0), clamped to 2
    want.c(x + (y + 1) * w) = bitsOf(200.0f);  // dy: 200 >> 6, clamped to 2
    Buffers got = want;
    rippleWavesPlain(want.frame());
    GetParam().kernel(got.frame());
    EXPECT_TRUE(sameFrame(want, got));
    EXPECT_EQ(want.src[x + y * w], got.dst[x + y * w]);
}

INSTANTIATE_TEST_SUITE_P(Cpu, RippleRowsTest, ::testing::ValuesIn(kStreamingKernels),
                         [](const ::testing::TestParamInfo<Variant> &info) { return info.param.name; });

// The damping as the kernels do it, one single-precision multiply, against
// the plain loops' double product rounded to single, on random bits and on
// the edges (denormal results, overflow to infinity, zeros, NaNs).
TEST(RippleCells, SingleDampingIsTheRoundedDoubleProduct) {
    std::mt19937 rng(11);
    const float damping = floatFromBits(kDampingBits);
    std::vector<uint32_t> words = {0u,          0x80000000u, 1u,          0x00800000u, 0x007FFFFFu, 0x7F7FFFFFu,
                                   0xFF7FFFFFu, 0x7F800000u, 0x3F800000u, 0x7FC00000u, 0x7F800001u};
    for (int n = 0; n < 4000000; ++n) words.push_back(uint32_t(rng()));
    for (uint32_t a : words) {
        for (float b : {damping, floatFromBits(uint32_t(rng()))}) {
            const float x = floatFromBits(a);
            const uint32_t want = bitsOf(static_cast<float>(double(x) * double(b)));
            const uint32_t got = bitsOf(x * b);
            if (isNaNBits(want) && isNaNBits(got)) continue;
            ASSERT_EQ(want, got) << std::hex << a << " x " << bitsOf(b);
        }
    }
}

// --- the choice of path ---------------------------------------------------

// One arena holding every buffer of a frame, so that roles can share memory.
struct Arena {
    std::vector<uint32_t> words;
    explicit Arena(size_t n, uint32_t seed) : words(n) {
        std::mt19937 rng(seed);
        for (uint32_t &word : words) word = bitsOf(float(int(rng() % 2001) - 1000) / 97.0f);
    }
};

struct Sharing {
    const char *what;
    size_t src, dst, prev, cur;  // word offsets into the arena
};

// With w x h = 12 x 10 = 120 cells.
const Sharing kShared[] = {
    {"both height buffers the same", 0, 120, 240, 240},
    {"source and destination the same", 0, 0, 240, 360},
    {"height buffers overlapping by rows", 0, 120, 240, 276},
    {"height buffers overlapping by a word", 0, 120, 240, 359},
    {"destination is the previous heights", 0, 120, 120, 240},
    {"source is the current heights", 0, 120, 240, 0},
    {"destination overlaps the current heights", 0, 130, 330, 200},
};

TEST(RipplePath, SharedMemoryTakesThePlainLoops) {
    for (const Sharing &s : kShared) {
        SCOPED_TRACE(s.what);
        Arena want(520, 5), got(520, 5);
        auto frame = [&](Arena &a) {
            uint32_t *base = a.words.data();
            return RippleFrame{base + s.src, base + s.dst, base + s.prev, base + s.cur, 12, 10};
        };
        EXPECT_FALSE(rippleRowsApply(frame(got)));
        for (int n = 0; n < 3; ++n) {
            rippleWavesPlain(frame(want));
            rippleWaves(frame(got));
        }
        EXPECT_EQ(want.words, got.words);
    }
}

// What the test above guards against: on shared memory the rows differ.
TEST(RipplePath, RowsOnSharedHeightsWouldDiffer) {
    Arena want(360, 5), got(360, 5);
    uint32_t *a = want.words.data(), *b = got.words.data();
    rippleWavesPlain({a, a + 120, a + 240, a + 240, 12, 10});
    rippleWavesPortable({b, b + 120, b + 240, b + 240, 12, 10});
    EXPECT_NE(want.words, got.words);
}

TEST(RipplePath, AdjacentBuffersAndOrdinaryFramesTakeTheRows) {
    Arena a(480, 1);
    uint32_t *base = a.words.data();
    EXPECT_TRUE(rippleRowsApply({base, base + 120, base + 240, base + 360, 12, 10}));
    EXPECT_TRUE(rippleRowsApply({base + 360, base + 240, base + 120, base, 12, 10}));
    // No cells, or a width whose frame the plain loops alone define.
    EXPECT_FALSE(rippleRowsApply({base, base + 120, base + 240, base + 360, 12, 0}));
    EXPECT_FALSE(rippleRowsApply({base, base + 120, base + 240, base + 360, -12, -10}));
}

// --- which kernel a call takes -------------------------------------------

// Every build's choice on every kind of CPU: a build takes the widest kernel
// it has that the CPU runs, and the plain loops for any sharing. Rows whose
// kernels this CPU family lacks are left out.
TEST(RippleDispatch, EachBuildTakesItsWidestKernelTheCpuRuns) {
    Arena a(480, 1);
    uint32_t *base = a.words.data();
    const RippleFrame apart{base, base + 120, base + 240, base + 360, 12, 10};
    const RippleFrame shared{base, base + 120, base + 240, base + 240, 12, 10};
    using K = RippleKernel;
    // What the query answers on CPUs of each kind: every kernel that needs
    // no query is always there.
    RippleKernelSet old;
#define QTP_ALWAYS(Name) \
    if (true QTP_RIPPLE_KERNEL_SETS_##Name(QTP_NEVER)) old = old.with(K::Name);
#define QTP_NEVER(set) &&false
    QTP_RIPPLE_KERNELS_HERE(QTP_ALWAYS)
#undef QTP_NEVER
#undef QTP_ALWAYS
    const RippleKernelSet avx2 = old.with(K::Avx2), avx512 = avx2.with(K::Avx512);
    const struct {
        K widest;
        RippleKernelSet cpu;
        K want;
    } table[] = {
        {K::Plain, avx512, K::Plain},    {K::Plain, old, K::Plain},  {K::Portable, avx512, K::Portable},
        {K::Portable, old, K::Portable}, {K::Sse2, avx512, K::Sse2}, {K::Sse2, old, K::Sse2},
        {K::Avx2, avx512, K::Avx2},      {K::Avx2, avx2, K::Avx2},   {K::Avx2, old, K::Sse2},
        {K::Avx512, avx512, K::Avx512},  {K::Avx512, avx2, K::Avx2}, {K::Avx512, old, K::Sse2},
    };
    for (const auto &row : table) {
        if (!rippleKernelHere(row.widest) || !rippleKernelHere(row.want)) continue;
        SCOPED_TRACE(::testing::Message() << "widest " << kernelName(row.widest) << " cpu " << row.cpu.bits);
        EXPECT_STREQ(kernelName(row.want), kernelName(chooseRippleKernel(row.widest, row.cpu, apart)));
        EXPECT_STREQ("Plain", kernelName(chooseRippleKernel(row.widest, row.cpu, shared)));
    }
}

// What this build takes on this CPU, and that the kernel run is the one
// chosen. What the CPU has is read here from CPUID, not from the module's
// query, so a query that asks for a wrong feature (and never takes AVX2 or
// AVX-512 on a CPU that has it) fails here.
TEST(RippleDispatch, ThisCpuTakesItsWidestKernel) {
    Arena a(480, 1);
    uint32_t *base = a.words.data();
    const RippleFrame apart{base, base + 120, base + 240, base + 360, 12, 10};
    const RippleFrame shared{base, base + 120, base + 240, base + 240, 12, 10};
    const CpuFeatures features = readCpuFeatures();
    EXPECT_EQ(features.rippleKernels().bits, cpuRippleKernels().bits);
    RippleKernel want = RippleKernel::Plain;
    for (const StreamingKernel &k : kStreamingKernels)
        if (k.available()) want = k.id;
    std::printf("this CPU: avx2 %d, avx512 f %d vl %d dq %d; an ordinary frame takes %s\n", features.avx2,
                features.avx512f, features.avx512vl, features.avx512dq, rippleKernelLabel(rippleKernelFor(apart)));
    EXPECT_STREQ(kernelName(want), kernelName(rippleKernelFor(apart)));
    EXPECT_STREQ("Plain", kernelName(rippleKernelFor(shared)));
    EXPECT_TRUE(rippleKernelEntry(RippleKernel::Plain) == rippleWavesPlain);
    for (const StreamingKernel &k : kStreamingKernels) EXPECT_TRUE(rippleKernelEntry(k.id) == k.kernel) << k.name;
}

}  // namespace
