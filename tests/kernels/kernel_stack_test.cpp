// How much stack each kernel takes, every one this build has whether or not
// the CPU's dispatch would choose it, each called on a thread with a 64 KB
// stack on the largest pictures the suite uses: each must stay within the
// 32 KB a primitive may take.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "../stack_use.h"
#include "dots/dots.h"
#include "model.h"
#include "ripple_kernels.h"
#include "ripples/ripples.h"

namespace qtp::test {
namespace {

using qtp::model::bitsOf;

// Waves with a few huge heights and NaNs among them, so that both the
// moderate rows and the careful ones run.
std::vector<uint32_t> wavyHeights(size_t cells) {
    std::vector<uint32_t> h(cells);
    for (size_t k = 0; k < cells; ++k) h[k] = bitsOf(float(std::sin(double(k) * 0.013) * 300.0));
    for (size_t k = 97; k < cells; k += 7919) h[k] = bitsOf(k % 2 ? 3e30f : std::numeric_limits<float>::quiet_NaN());
    return h;
}

TEST(KernelStack, EachRippleKernelStaysWithinTheBound) {
    // The largest ripple pictures of the suite: 1921 x 1081 and 6003 x 40.
    for (const auto &size : {std::pair<int32_t, int32_t>{1921, 1081}, {6003, 40}}) {
        const size_t cells = size_t(size.first) * size_t(size.second);
        std::vector<uint32_t> src(cells, 0x80402010u), dst(cells);
        std::vector<StreamingKernel> kernels{{"Plain", rippleWavesPlain, RippleKernel::Plain}};
        kernels.insert(kernels.end(), std::begin(kStreamingKernels), std::end(kStreamingKernels));
        for (const StreamingKernel &k : kernels) {
            if (!k.available()) continue;
            std::vector<uint32_t> previous = wavyHeights(cells), current = wavyHeights(cells);
            const RippleFrame f{src.data(), dst.data(), previous.data(), current.data(), size.first, size.second};
            expectStackWithinBound("rippleWaves" + std::string(k.name) + " " + std::to_string(size.first) + "x" +
                                       std::to_string(size.second),
                                   [&] { k.kernel(f); });
        }
    }
}

TEST(KernelStack, EachDotPainterStaysWithinTheBound) {
    constexpr int32_t w = 1921, h = 1081;
    std::vector<uint32_t> src(size_t(w) * h, 0x00123456u), dst(src.size());
    uint32_t *d = dst.data();
    expectStackWithinBound("squareDotPlain", [&] { squareDotPlain(d, w, h, 900, 500, 400, 1u); });
    expectStackWithinBound("squareDotRows", [&] { squareDotRows(d, w, h, 900, 500, 400, 2u); });
    expectStackWithinBound("roundDotPlain", [&] { roundDotPlain(d, w, h, 900, 500, 400, 3u); });
    // On a fresh thread's random sequence, as a primitive's call would be.
    for (int32_t radius : {5, 50}) {
        expectStackWithinBound("roundDotsInOrder r" + std::to_string(radius), [&] {
            roundDotsInOrder({src.data(), d, w, h}, 8, radius);
        });
        expectStackWithinBound("roundDotsLastToFirst r" + std::to_string(radius), [&] {
            roundDotsLastToFirst({src.data(), d, w, h}, 8, radius);
        });
    }
}

}  // namespace
}  // namespace qtp::test
