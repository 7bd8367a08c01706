// What the effect tests share: watching the module's random sequence from
// outside, the exact host operations an argument fetch must make, the
// contract of a failed call, and the dot effects as the tests drive them.
#ifndef QTP_TESTS_EFFECTS_SUPPORT_H
#define QTP_TESTS_EFFECTS_SUPPORT_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "model.h"
#include "primitives.h"
#include "sequence_probe.h"
#include "support.h"

namespace qtp::test {

// Pixel words that differ from each other in every byte position and carry
// alpha bytes of both halves, so a pixel taken from the wrong place, or a
// colour rule that keeps the wrong bits, shows.
std::vector<uint32_t> distinctPixels(size_t count, uint32_t salt = 0);

// The sequence probe on the plugin under test, its own misbehaviour reported
// as a test failure.
class DrawProbe {
public:
    using Seen = SequenceProbe::Seen;
    explicit DrawProbe(BoundVm &vm) : probe_(vm, plugin()) {}
    Seen next();
    SequenceProbe &probe() { return probe_; }

private:
    SequenceProbe probe_;
};

// Runs fn on a thread of its own, with a VM bound to the module and the
// probe on it: the thread has never drawn a random number from the module,
// so its sequence starts afresh, where a new model::Random stands.
void onFreshVm(const std::function<void(BoundVm &vm, DrawProbe &probe)> &fn);

inline std::ostream &operator<<(std::ostream &os, const SequenceProbe::Seen &seen) {
    return os << SequenceProbe::text(seen);
}

// Word arrays compared with a report of the first difference instead of
// both arrays, which may be large.
::testing::AssertionResult sameWords(const std::vector<uint32_t> &actual, const std::vector<uint32_t> &expected);

// Whether the module's sequence on this thread stands where `model` does;
// both move on by the probe's two draws.
::testing::AssertionResult sequenceAt(DrawProbe &probe, model::Random &model);

// Moves the calling thread's sequence on by n draws through calls whose draw
// count does not depend on the numbers drawn.
void skipDraws(BoundVm &vm, int64_t n);

// --- host operations ---------------------------------------------------------

// One recorded operation as "name(args)", results left out.
std::string opCall(const Op &op);
std::vector<std::string> opCalls(const CallResult &r);

// One step of an argument fetch, in the order a primitive makes them.
struct Fetch {
    enum What {
        Value,  // stackValue(depth)
        Integer,  // stackIntegerValue(depth)
        Pixels,  // isWords, success, failed, firstIndexableField unless failed
        Buffer,  // the same with isWordsOrBytes
        SourceSize,  // stSizeOf of the source at depth
        SizeCheck,  // stSizeOf of the destination at depth, success(equal), failed
    } what;
    int depth;
};

// The argument fetch of a picture primitive (source and destination pixel
// arrays, then the width, then the effect's own integers and height
// buffers), in the order the primitive makes its steps.
std::vector<Fetch> fetchOf(model::Primitive p);

// The operations `fetch` makes on the stack as it stands, with the success
// flag followed through the steps, up to the final failed().
std::vector<std::string> fetchOps(const Vm &vm, const std::vector<Fetch> &fetch);

// A failed call: flag clear, 0 answered, protocol kept, stack and every
// object byte for byte as before.
void expectFailedUntouched(const Vm &vm, const CallResult &r, const Vm::Snapshot &before);

// After the argument fetch of a failing call: nothing fetched, popped or
// pushed, and the flag already clear.
void expectNothingAfterFetch(const CallResult &r, size_t fetchLength);

// --- dot effects ---------------------------------------------------------------

struct DotEffect {
    explicit DotEffect(model::Primitive p);
    const char *primitive;
    bool round;
    int argc;
    std::vector<Fetch> fetch;
    // The arguments after srcBits, dstBits and width: the dot size alone for
    // square dots (it sets the stride too), radius and spacing for round ones.
    std::vector<Oop> arguments(Oop src, Oop dst, int32_t width, int32_t size, int32_t spacing) const;
    model::DotCall call(int32_t size, int32_t spacing) const;
    int64_t stride(int32_t size, int32_t spacing) const;
    uint32_t colour(uint32_t sourcePixel) const;
};

extern const DotEffect kSquareDots;
extern const DotEffect kRoundDots;

// What a call should leave in `dst`, painted from `src` (which may be `dst`
// itself) by the dots that `model` places; answers the dot count.
int64_t paintDots(const DotEffect &effect, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height,
                  int32_t size, int32_t spacing, model::Random &model);

// A 46 x 13 image on a fresh thread takes exactly one dot, at (41, 7), for
// any dot size or radius from 1 on (with spacing 1), well inside the image
// up to size 9 or radius 5. The shape tests look at that one dot.
constexpr int32_t kLoneWidth = 46, kLoneHeight = 13, kLoneX = 41, kLoneY = 7;
struct LoneDot {
    std::vector<uint32_t> source, before, after;
    uint32_t colour;  // the dot's colour, from the source pixel at (41, 7)
    size_t at(int32_t dx, int32_t dy) const { return size_t(kLoneX + dx) + size_t(kLoneY + dy) * kLoneWidth; }
};
// Makes the call on the calling thread, which must not have drawn yet, over
// a destination of distinctPixels(..., salt), and checks it succeeded cleanly.
LoneDot loneDot(BoundVm &vm, const DotEffect &effect, int32_t size, uint32_t salt);

}  // namespace qtp::test

#endif
