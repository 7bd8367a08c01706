// What the effect tests share: watching the module's random sequence from
// outside, the exact host operations an argument fetch must make, the
// contract of a failed call, and an independent painter for the dot effects.
#ifndef QTP_TESTS_EFFECTS_SUPPORT_H
#define QTP_TESTS_EFFECTS_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "draw_model.h"
#include "support.h"

namespace qtp::test {

// Pixel words that differ from each other in every byte position and carry
// alpha bytes of both halves, so a pixel taken from the wrong place, or a
// colour rule that keeps the wrong bits, shows.
std::vector<uint32_t> distinctPixels(size_t count, uint32_t salt = 0);

// The module exports no random source, so draws are seen through an effect:
// one round dot on a 32768 x 3 image with a stride no draw can undercut. The
// call makes exactly two draws and its dot, in the colour of a source whose
// pixels hold their own index, gives away the first draw exactly and the
// second modulo 3.
class DrawProbe {
public:
    explicit DrawProbe(BoundVm &vm);
    struct Seen {
        int32_t first;
        int32_t secondMod3;
        bool operator==(const Seen &o) const { return first == o.first && secondMod3 == o.secondMod3; }
    };
    Seen next();

private:
    BoundVm &vm_;
    Oop src_, dst_;
};

std::ostream &operator<<(std::ostream &os, const DrawProbe::Seen &seen);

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
        Value,      // stackValue(depth)
        Integer,    // stackIntegerValue(depth)
        Pixels,     // isWords, success, failed, firstIndexableField unless failed
        Buffer,     // the same with isWordsOrBytes
        SourceSize, // stSizeOf of the source at depth
        SizeCheck,  // stSizeOf of the destination at depth, success(equal), failed
    } what;
    int depth;
};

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
    const char *primitive;
    bool round;
    int argc;
    std::vector<Fetch> fetch;
    // The arguments after srcBits, dstBits and width: the dot size alone for
    // square dots (it sets the stride too), radius and spacing for round ones.
    std::vector<Oop> arguments(Oop src, Oop dst, int32_t width, int32_t size, int32_t spacing) const;
    int64_t stride(int32_t size, int32_t spacing) const;
    uint32_t colour(uint32_t sourcePixel) const;
};

extern const DotEffect kSquareDots;
extern const DotEffect kRoundDots;

// What a call should leave in `dst`, painted from `src` (which may be `dst`
// itself) by the dots that `model` places; answers the dot count.
int64_t paintDots(const DotEffect &effect, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height,
                  int32_t size, int32_t spacing, model::Random &model);

// A dot placement case: image size, the argument that sets the stride, and
// whether the call must fail because its loops could never end.
struct PlacementCase {
    const char *name;
    int32_t width;
    int32_t count;
    int32_t spacing;
    bool fails;
};
std::vector<PlacementCase> placementCases();
// Runs the case on a fresh thread and checks draws, result and failure.
void checkPlacement(const DotEffect &effect, const PlacementCase &c);

// Which argument of a dot call is wrong, for the fetch and failure tests.
struct DotFault {
    const char *name;
    enum Arg { None, SourceBytes, SourceInteger, DestinationPointers, WidthObject, SizeObject, SpacingObject,
               DestinationLonger, SourceLonger, AllWrong } arg;
};
std::vector<DotFault> dotFaults(bool round);
// The call with that argument wrong fails with exactly the fetch it asks for
// and draws nothing; with None it succeeds with the fetch and a pop.
void checkDotFault(const DotEffect &effect, const DotFault &fault);

// A zero width fails whatever the element count.
void checkZeroWidth(const DotEffect &effect, int32_t count);

}  // namespace qtp::test

#endif
