// What the ripple tests share: a frame's arrays, placed in the host with the
// arguments that are one object, run there and run by the model, and the
// draws to skip so that a frame's splashes fall where a test wants them.
#ifndef QTP_TESTS_RIPPLES_SUPPORT_H
#define QTP_TESTS_RIPPLES_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects_support.h"

namespace qtp::test {

// A parameterised case's name, taken from its `name` member.
inline auto byName = [](const auto &info) { return std::string(info.param.name); };

using model::bitsOf;
using model::floatOf;
using model::Splash;
std::vector<uint32_t> bitsOf(const std::vector<float> &floats);

// The splashes a frame makes, drawn from `rng` as the frame draws them.
std::vector<model::Splash> drawSplashes(model::Random &rng, int32_t maxDrops, int32_t width);

// Which arguments are one object.
enum class Sharing { None, OneBuffer, SourceIsDestination, DestinationIsCurrent, AllFour };

struct Frame {
    int32_t width;
    std::vector<uint32_t> src, dst, previous, current;
    int32_t height() const { return width ? static_cast<int32_t>(src.size()) / width : 0; }
};

struct Outcome {
    std::vector<uint32_t> dst, previous, current;
};

struct Objects {
    Oop src, dst, previous, current;
};

Objects place(BoundVm &vm, const Frame &f, Sharing sharing);
CallResult callRipples(BoundVm &vm, const Objects &o, int32_t width, int32_t maxDrops);
// The frame in the host, which must succeed cleanly.
Outcome runInHost(BoundVm &vm, const Frame &f, int32_t maxDrops, Sharing sharing = Sharing::None);
// The frame by the model, drawing from `rng`.
Outcome runPlain(const Frame &f, int32_t maxDrops, model::Random &rng, Sharing sharing = Sharing::None);
void expectSameOutcome(const Outcome &actual, const Outcome &expected);

// Heights that are all different and never zero, so that any cell a step
// leaves alone, or takes from the wrong place, shows.
std::vector<uint32_t> distinctHeights(size_t n, float scale, float offset = 0);

// Draws to skip on a fresh thread so that the next frame's splashes are the
// ones wanted; -1 if none comes soon.
struct Placed {
    int32_t cx, cy, strength;
};
int64_t drawsBefore(int32_t width, int32_t height, int32_t maxDrops,
                    const std::function<bool(const std::vector<Placed> &)> &wanted);

}  // namespace qtp::test

#endif
