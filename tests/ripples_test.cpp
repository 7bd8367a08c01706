// primitiveWaterRipples1: splashes, propagation with damping, the exchange of
// the two height buffers and the refracted render, exact to the bit.
#include <cmath>
#include <cstring>
#include <functional>

#include "effects_support.h"

namespace qtp::test {
namespace {

// Works for a parameter type that has a name member. GoogleTest uses the result in the test's
// name, so it must be unique within a suite and made of letters, digits and underscores.
auto byName = [](const auto &info) { return std::string(info.param.name); };

using model::bitsOf;
using model::floatOf;

// An overload for whole arrays beside the model's version for one float; the call inside the loop
// picks the latter.
std::vector<uint32_t> bitsOf(const std::vector<float> &floats) {
    std::vector<uint32_t> words;
    for (float f : floats) words.push_back(bitsOf(f));
    return words;
}

using model::Splash;

// Draws once for the number of splashes, then lets the model draw each one in turn. The generator
// is taken by reference and is left after the last splash, so a caller that only wants to look
// ahead must pass a copy.
std::vector<Splash> drawSplashes(model::Random &rng, int32_t maxDrops, int32_t width) {
    std::vector<Splash> splashes(static_cast<size_t>(model::splashCount(rng.next(), maxDrops)));
    for (Splash &s : splashes) s = model::drawSplash(rng, width);
    return splashes;
}

// --- frames in the host ----------------------------------------------------

// Which arguments are one object.
enum class Sharing { None, OneBuffer, SourceIsDestination, DestinationIsCurrent, AllFour };

// The image and both height buffers as raw 32-bit words. Heights are kept as bit patterns, so a
// comparison can tell apart values that compare equal as floats, such as 0 and -0.
struct Frame {
    int32_t width;
    std::vector<uint32_t> src, dst, previous, current;
    // Whole rows only: 37 elements at width 7 give 5 rows and 2 elements left over. A negative
    // width gives a negative height, as 10 / -3 = -3, and a width of 0 is answered with 0 instead
    // of being divided by.
    int32_t height() const { return width ? static_cast<int32_t>(src.size()) / width : 0; }
};

// The three arrays a frame can change, read back whole, including elements that lie beyond the
// image.
struct Outcome {
    std::vector<uint32_t> dst, previous, current;
};

struct Objects {
    Oop src, dst, previous, current;
};

// Turns the frame's arrays into host objects. For a shared role the braces hold a 0 that is
// replaced at once by its partner's object, and the array in f for that role is not used.
Objects place(BoundVm &vm, const Frame &f, Sharing sharing) {
    Objects o{};
    switch (sharing) {
    case Sharing::None: o = {vm.words(f.src), vm.words(f.dst), vm.words(f.previous), vm.words(f.current)}; break;
    case Sharing::OneBuffer:
        o = {vm.words(f.src), vm.words(f.dst), vm.words(f.previous), 0};
        o.current = o.previous;
        break;
    case Sharing::SourceIsDestination:
        o = {vm.words(f.src), 0, vm.words(f.previous), vm.words(f.current)};
        o.dst = o.src;
        break;
    case Sharing::DestinationIsCurrent:
        o = {vm.words(f.src), vm.words(f.dst), vm.words(f.previous), 0};
        o.current = o.dst;
        break;
    // Only f.src supplies the contents here, so a test of this case needs source words that also
    // make sense as heights.
    case Sharing::AllFour: o.src = o.dst = o.previous = o.current = vm.words(f.src); break;
    }
    return o;
}

// The order is the primitive's own: source, destination, width, maxDrops, previousHeights,
// currentHeights. It differs from the order of the fields in Objects.
CallResult callRipples(BoundVm &vm, const Objects &o, int32_t width, int32_t maxDrops) {
    return vm.call("primitiveWaterRipples1", vm.receiver(),
                   {o.src, o.dst, Vm::integer(width), Vm::integer(maxDrops), o.previous, o.current});
}

// A failed call is recorded as a test failure, but the arrays are still returned, so the caller's
// comparisons run as well.
Outcome runInHost(BoundVm &vm, const Frame &f, int32_t maxDrops, Sharing sharing = Sharing::None) {
    const Objects o = place(vm, f, sharing);
    CallResult r = callRipples(vm, o, f.width, maxDrops);
    EXPECT_CLEAN(r);
    EXPECT_FALSE(r.failed);
    // Empties the stack so that a further call on this vm starts from nothing left over.
    vm.stack.clear();
    return {vm.wordsOf(o.dst), vm.wordsOf(o.previous), vm.wordsOf(o.current)};
}

// Works on copies, so f still holds the heights from before the frame and the caller can compare
// against them. The generator is moved on by the frame's draws and can afterwards be matched with
// the host's.
Outcome runReference(const Frame &f, int32_t maxDrops, model::Random &rng, Sharing sharing = Sharing::None) {
    std::vector<uint32_t> src = f.src, dst = f.dst, previous = f.previous, current = f.current;
    uint32_t *s = src.data(), *d = dst.data(), *p = previous.data(), *c = current.data();
    // Aliased pointers give the model the same sharing that place() gives the host. Without them a
    // store made through one role would not be seen through the other.
    if (sharing == Sharing::OneBuffer) c = p;
    if (sharing == Sharing::SourceIsDestination) d = s;
    if (sharing == Sharing::DestinationIsCurrent) c = d;
    if (sharing == Sharing::AllFour) d = p = c = s;
    model::rippleFrame(s, d, p, c, f.width, f.height(), maxDrops, rng);
    auto view = [&](const uint32_t *q, size_t n) { return std::vector<uint32_t>(q, q + n); };
    // Each length must belong to the vector its pointer really points into; with a shared role the
    // role's own vector may have another size.
    const size_t srcLen = src.size(), dstLen = sharing == Sharing::SourceIsDestination ? srcLen : dst.size();
    const size_t prevLen = sharing == Sharing::AllFour ? srcLen : previous.size();
    const size_t curLen = sharing == Sharing::OneBuffer              ? prevLen
                          : sharing == Sharing::DestinationIsCurrent ? dstLen
                          : sharing == Sharing::AllFour              ? srcLen
                                                                     : current.size();
    return {view(d, dstLen), view(p, prevLen), view(c, curLen)};
}

// Compares each array separately, so a failure names the one that differs.
void expectSameOutcome(const Outcome &actual, const Outcome &expected) {
    EXPECT_TRUE(sameWords(actual.dst, expected.dst)) << "destination";
    EXPECT_TRUE(sameWords(actual.previous, expected.previous)) << "previousHeights";
    EXPECT_TRUE(sameWords(actual.current, expected.current)) << "currentHeights";
}

// Heights that are all different and never zero, so that any cell a step
// leaves alone, or takes from the wrong place, shows.
std::vector<uint32_t> distinctHeights(size_t n, float scale, float offset = 0) {
    // Since 37 and 101 have no common factor, the remainders of 101 successive indices are all
    // different. Index 0 gives 11, so with scale 1 and no offset its height is 11.5 / 7 - 7, about
    // -5.36; a height of 0 would need a remainder of 48.5.
    std::vector<uint32_t> h(n);
    for (size_t i = 0; i < n; ++i)
        h[i] = bitsOf(offset + scale * ((static_cast<float>((i * 37 + 11) % 101) + 0.5f) / 7.0f - 7));
    return h;
}

// Draws to skip on a fresh thread so that the next frame's splashes are the
// ones wanted; -1 if none comes soon.
struct Placed {
    int32_t cx, cy, strength;
};

// Tries each starting point of the random sequence in turn and asks whether a frame begun there
// would make the wanted splashes. The height must not be 0, because each row is a remainder by it.
int64_t drawsBefore(int32_t width, int32_t height, int32_t maxDrops,
                    const std::function<bool(const std::vector<Placed> &)> &wanted) {
    model::Random rng;
    // Moves on by a single draw, not by a whole frame, so the returned n is the number of draws
    // for skipDraws and model.step to pass over.
    for (int64_t n = 0; n < 200000; ++n, rng.next()) {
        // The trial frame draws from a copy; drawing from rng itself would skip a varying number
        // of starting points.
        model::Random ahead = rng;
        std::vector<Placed> placed;
        for (const Splash &s : drawSplashes(ahead, maxDrops, width))
            placed.push_back({s.cx, s.rowDraw % height, s.strength});
        if (wanted(placed)) return n;
    }
    return -1;
}

// --- arguments -----------------------------------------------------------------

const std::vector<Fetch> kRippleFetch = {{Fetch::Value, 5},   {Fetch::Value, 4},  {Fetch::Integer, 3},
                                         {Fetch::Pixels, 5},  {Fetch::Pixels, 4}, {Fetch::SourceSize, 5},
                                         {Fetch::Integer, 2}, {Fetch::Value, 1},  {Fetch::Value, 0},
                                         {Fetch::Buffer, 1},  {Fetch::Buffer, 0}, {Fetch::SizeCheck, 4}};

// Names the one argument that is wrong in a case. None and ByteBuffers are the two that must
// succeed; AllWrong spoils every argument at once.
struct Arguments {
    const char *name;
    enum Arg {
        None,
        ByteBuffers,
        SourceBytes,
        SourceInteger,
        DestinationPointers,
        WidthObject,
        MaxDropsObject,
        PreviousPointers,
        CurrentPointers,
        PreviousInteger,
        DestinationLonger,
        AllWrong
    } arg;
};

class RipplesArguments : public ::testing::TestWithParam<Arguments> {};

// Checks the sequence of calls the primitive makes on the host as well as its result. Good
// arguments must give the fetch list, at most some questions about the buffers, and the final pop;
// a bad one must give the fetch list and nothing more.
TEST_P(RipplesArguments, AreFetchedInOrderAndAWrongOneFailsWithoutATrace) {
    const Arguments a = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        constexpr int32_t kWidth = 7, kCount = 35;
        const bool all = a.arg == Arguments::AllWrong;
        // An integer takes the place of a buffer only when it is already marked wrong. The byte
        // form has 4 x 35 = 140 bytes, the same storage as the 35 words it replaces.
        auto buffer = [&](bool wrong, bool integer) {
            return wrong                             ? (integer ? Vm::integer(3) : vm.pointers(kCount))
                   : a.arg == Arguments::ByteBuffers ? vm.bytes(4 * kCount)
                                                     : vm.words(kCount);
        };
        // The byte source has 35 elements, as many as the destination, so its kind is at fault and
        // not its element count.
        const Oop src = all || a.arg == Arguments::SourceBytes ? vm.bytes(kCount)
                        : a.arg == Arguments::SourceInteger    ? Vm::integer(kCount)
                                                               : vm.words(distinctPixels(kCount));
        // One word more than the source has, which is what the size check at the end of the fetch
        // list must notice.
        const Oop dst = all || a.arg == Arguments::DestinationPointers ? vm.pointers(kCount)
                        : a.arg == Arguments::DestinationLonger        ? vm.words(kCount + 1)
                                                                       : vm.words(kCount);
        // The object holds the right number, 7, yet must still be refused because it is not an
        // integer itself.
        const Oop width = all || a.arg == Arguments::WidthObject ? vm.words(1, kWidth) : Vm::integer(kWidth);
        const Oop maxDrops = all || a.arg == Arguments::MaxDropsObject ? vm.bytes(1, 4) : Vm::integer(4);
        const Oop previous = buffer(all || a.arg == Arguments::PreviousPointers || a.arg == Arguments::PreviousInteger,
                                    a.arg == Arguments::PreviousInteger);
        const Oop current = buffer(all || a.arg == Arguments::CurrentPointers, false);
        // The receiver goes first and currentHeights last, so offsets from the top of the stack
        // run from 0 for currentHeights to 5 for the source, as in kRippleFetch.
        for (Oop o : {vm.receiver(), src, dst, width, maxDrops, previous, current}) vm.push(o);
        const std::vector<Oop> frame = vm.stack;
        const std::vector<std::string> fetch = fetchOps(vm, kRippleFetch);
        // Taken after the arguments are pushed, so a failed call must leave them on the stack as
        // well.
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), "primitiveWaterRipples1");
        model::Random model;
        if (a.arg == Arguments::None || a.arg == Arguments::ByteBuffers) {
            EXPECT_CLEAN(r);
            ASSERT_FALSE(r.failed);
            const std::vector<std::string> calls = opCalls(r);
            // At least one more call, the pop, must follow the fetch. This has to be asserted
            // first, because the range below takes fetch.size() elements from calls.
            ASSERT_GT(calls.size(), fetch.size());
            EXPECT_EQ(fetch, std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(fetch.size())));
            EXPECT_EQ("pop(6)", calls.back());
            // Between the fetch and the pop only the buffers' sizes may be
            // asked, and nothing may fail.
            for (size_t i = fetch.size(); i + 1 < calls.size(); ++i)
                EXPECT_THAT(calls[i],
                            ::testing::AnyOf("isWords(" + std::to_string(previous) + ")",
                                             "isWords(" + std::to_string(current) + ")",
                                             "stSizeOf(" + std::to_string(previous) + ")",
                                             "stSizeOf(" + std::to_string(current) + ")", "success(1)", "failed()"));
            // Six arguments are gone and the receiver stays.
            EXPECT_EQ(std::vector<Oop>(frame.begin(), frame.end() - 6), vm.stack);
            model.next();  // 41 % 4 = 1: no splash
        } else {
            expectFailedUntouched(vm, r, before);
            EXPECT_EQ(fetch, opCalls(r));
        }
        // In the failing cases the model has not been stepped, so this also shows that a refused
        // call draws no number.
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, RipplesArguments,
                         ::testing::Values(Arguments{"AllRight", Arguments::None},
                                           Arguments{"ByteBuffers", Arguments::ByteBuffers},
                                           Arguments{"SourceOfBytes", Arguments::SourceBytes},
                                           Arguments{"SourceAnInteger", Arguments::SourceInteger},
                                           Arguments{"DestinationOfPointers", Arguments::DestinationPointers},
                                           Arguments{"WidthAnObject", Arguments::WidthObject},
                                           Arguments{"MaxDropsAnObject", Arguments::MaxDropsObject},
                                           Arguments{"PreviousOfPointers", Arguments::PreviousPointers},
                                           Arguments{"CurrentOfPointers", Arguments::CurrentPointers},
                                           Arguments{"PreviousAnInteger", Arguments::PreviousInteger},
                                           Arguments{"DestinationLonger", Arguments::DestinationLonger},
                                           Arguments{"AllWrong", Arguments::AllWrong}),
                         byName);

// Arguments that pass the checks but would divide by zero or write past a
// buffer's end: refused after the checks, before anything is drawn.
struct Refusal {
    const char *name;
    // The height is count / width, and each buffer must have room for width x height floats: 7 x 5
    // = 35 words or 140 bytes.
    int32_t width, count, maxDrops;
    Kind previousKind;
    size_t previousSize;
    Kind currentKind;
    size_t currentSize;
};

class RipplesRefuses : public ::testing::TestWithParam<Refusal> {};

// The arguments have the right kinds, so the complete fetch goes through before the refusal. After
// it the state, the calls and the random sequence are each checked for leftovers.
TEST_P(RipplesRefuses, AfterTheChecksWithoutATrace) {
    const Refusal c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        // The size counts elements of the given kind, so 35 means 35 floats for words but only 8
        // whole floats for bytes.
        auto buffer = [&](Kind kind, size_t size) {
            return kind == Kind::Bytes ? vm.bytes(std::vector<uint8_t>(size, 0x3F))
                                       : vm.words(distinctHeights(size, 1.0f));
        };
        // A braced list is evaluated from left to right and completely before the loop starts, so
        // all the objects exist before the first push.
        for (Oop o :
             {vm.receiver(), vm.words(distinctPixels(c.count)), vm.words(c.count), Vm::integer(c.width),
              Vm::integer(c.maxDrops), buffer(c.previousKind, c.previousSize), buffer(c.currentKind, c.currentSize)})
            vm.push(o);
        const std::vector<std::string> fetch = fetchOps(vm, kRippleFetch);
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), "primitiveWaterRipples1");
        expectFailedUntouched(vm, r, before);
        const std::vector<std::string> calls = opCalls(r);
        // Guards the range taken from calls in the next comparison.
        ASSERT_GE(calls.size(), fetch.size());
        EXPECT_EQ(fetch, std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(fetch.size())));
        expectNothingAfterFetch(r, fetch.size());
        // A generator that has not been stepped: the host's sequence must still be at its start.
        model::Random model;
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// With 37 elements at width 7 there are 5 whole rows, so 35 words are needed and 34 are too few.
// At width -3, 10 elements give a height of -3 and a product of 9, which 8 words do not reach.
// Zero maxDrops is refused because the first draw is divided by it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RipplesRefuses,
    ::testing::Values(Refusal{"ZeroWidth", 0, 35, 4, Kind::Words, 35, Kind::Words, 35},
                      Refusal{"ZeroWidthNothingToDraw", 0, 0, 1, Kind::Words, 0, Kind::Words, 0},
                      Refusal{"ZeroMaxDrops", 7, 35, 0, Kind::Words, 35, Kind::Words, 35},
                      Refusal{"PreviousOneWordShort", 7, 35, 4, Kind::Words, 34, Kind::Words, 35},
                      Refusal{"CurrentOneWordShort", 7, 35, 4, Kind::Words, 35, Kind::Words, 34},
                      Refusal{"PreviousOneByteShort", 7, 35, 4, Kind::Bytes, 139, Kind::Words, 35},
                      Refusal{"CurrentOneByteShort", 7, 35, 4, Kind::Words, 35, Kind::Bytes, 139},
                      Refusal{"BytesCountedAsElements", 7, 35, 4, Kind::Bytes, 35, Kind::Bytes, 140},
                      Refusal{"EmptyBuffers", 7, 35, 4, Kind::Words, 0, Kind::Words, 0},
                      Refusal{"RaggedCountStillNeedsWholeRows", 7, 37, 1, Kind::Words, 34, Kind::Words, 37},
                      Refusal{"NegativeWidthPositiveProduct", -3, 10, 4, Kind::Words, 8, Kind::Words, 9}),
    byName);

// Buffers just long enough, and longer ones whose tail stays as it was.
struct Enough {
    const char *name;
    // As in the refusals, count fixes the height; the buffer sizes below are in elements of the
    // case's kind.
    int32_t width, count;
    Kind kind;
    size_t previousSize, currentSize;
};

class RipplesAccepts : public ::testing::TestWithParam<Enough> {};

// A buffer may be longer than the image needs. Since the reference is given the same extra words,
// the comparisons also show that they were left alone.
TEST_P(RipplesAccepts, BuffersOfWidthTimesHeightElements) {
    const Enough c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        // Bytes in one float; the division drops an odd tail, so 143 and 141 bytes both hold 35
        // floats.
        const size_t unit = c.kind == Kind::Bytes ? 4 : 1;
        Frame f{c.width, distinctPixels(c.count), distinctPixels(c.count, 1),
                distinctHeights(c.previousSize / unit, 0.5f), distinctHeights(c.currentSize / unit, 0.25f, 1)};
        // A byte buffer's odd last bytes belong to no element.
        auto buffer = [&](const std::vector<uint32_t> &words, size_t size) {
            // Word buffers take their length from the words themselves; only byte buffers need the
            // separate size, which can be up to 3 bytes more than the floats fill.
            if (c.kind == Kind::Words) return vm.words(words);
            std::vector<uint8_t> bytes(size, 0xE7);
            // An empty vector may give a null pointer, and memcpy must not be passed one even for
            // a length of 0. Copying the raw bytes keeps each float in the machine's own byte
            // order.
            if (!words.empty()) std::memcpy(bytes.data(), words.data(), words.size() * 4);
            return vm.bytes(bytes);
        };
        const Objects o{vm.words(f.src), vm.words(f.dst), buffer(f.previous, c.previousSize),
                        buffer(f.current, c.currentSize)};
        // On a fresh thread 41 % 1000 = 41 gives 20 splashes, so storing them is exercised as well
        // as propagation.
        CallResult r = callRipples(vm, o, c.width, 1000);
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        model::Random model;
        const Outcome expected = runReference(f, 1000, model);
        EXPECT_TRUE(sameWords(vm.wordsOf(o.dst), expected.dst));
        EXPECT_TRUE(sameWords(vm.wordsOf(o.previous), expected.previous));
        EXPECT_TRUE(sameWords(vm.wordsOf(o.current), expected.current));
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// Width -3 with 10 pixels needs (-3) x (-3) = 9 floats, so 9 words are just enough. With 5 pixels
// at width 9, or 2 at width -3, the height is 0 and even empty buffers are accepted.
INSTANTIATE_TEST_SUITE_P(Sizes, RipplesAccepts,
                         ::testing::Values(Enough{"Words", 7, 35, Kind::Words, 35, 35},
                                           Enough{"LongerWords", 7, 35, Kind::Words, 40, 36},
                                           Enough{"Bytes", 7, 35, Kind::Bytes, 140, 140},
                                           Enough{"BytesWithOddTail", 7, 35, Kind::Bytes, 143, 141},
                                           Enough{"RaggedCountWholeRowsOnly", 7, 37, Kind::Words, 35, 35},
                                           Enough{"NoRowsNoCells", 9, 5, Kind::Words, 0, 0},
                                           Enough{"NegativeWidth", -3, 10, Kind::Words, 9, 12},
                                           Enough{"NegativeWidthNoRows", -3, 2, Kind::Bytes, 0, 3}),
                         byName);

// --- the random splashes ---------------------------------------------------------

// A fresh thread's first draw is 41; the frame draws it, then three per
// splash. A height of 0 still draws every splash, and writes nothing.
struct Draws {
    const char *name;
    // The pixel count stands in for the height, and draws is the total expected for the frame, the
    // first draw included.
    int32_t width, count, maxDrops, draws;
};

class RipplesDraws : public ::testing::TestWithParam<Draws> {};

// The arrays are checked against the model and the number of draws against the table, so a wrong
// splash count cannot pass merely because host and model agree.
TEST_P(RipplesDraws, OnePlusThreePerSplash) {
    const Draws c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const Frame f{c.width, distinctPixels(c.count), distinctPixels(c.count, 2), distinctHeights(c.count, 1.0f),
                      distinctHeights(c.count, 2.0f)};
        const Objects o = place(vm, f, Sharing::None);
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = callRipples(vm, o, c.width, c.maxDrops);
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        // No row means no cell, so the call may change the stack and nothing else, although it
        // still draws its numbers.
        if (f.height() == 0) {
            EXPECT_THAT(vm.changedSince(before), ::testing::ElementsAre("stack"));
        }
        model::Random model;
        const Outcome expected = runReference(f, c.maxDrops, model);
        expectSameOutcome({vm.wordsOf(o.dst), vm.wordsOf(o.previous), vm.wordsOf(o.current)}, expected);
        // Starts again from the beginning, as the reference run has moved the other generator
        // already.
        model::Random counted;
        for (int32_t n = 0; n < c.draws; ++n) counted.next();
        EXPECT_TRUE(sequenceAt(probe, counted)) << c.draws << " numbers drawn";
    });
}

// A remainder of 1 or 2 gives no splash, as 41 % 40 = 1 and 41 % 3 = 2; 3 or 4 gives one, as 41 %
// 38 = 3 and 41 % 37 = 4; and 41 gives 20, so 1 + 3 x 20 = 61 draws. A negative maxDrops gives the
// same remainder as a positive one, because C++ gives it the sign of the dividend. Largest and
// Smallest are the ends of a signed 31-bit range.
INSTANTIATE_TEST_SUITE_P(
    MaxDrops, RipplesDraws,
    ::testing::Values(Draws{"One", 7, 35, 1, 1}, Draws{"Three", 7, 35, 3, 1}, Draws{"Four", 7, 35, 4, 1},
                      Draws{"MinusOne", 7, 35, -1, 1}, Draws{"Forty", 7, 35, 40, 1},
                      Draws{"NineteenOneSplash", 7, 35, 19, 4}, Draws{"ThirtySevenOneSplash", 7, 35, 37, 4},
                      Draws{"ThirtyEightOneSplash", 7, 35, 38, 4}, Draws{"MinusNineteen", 7, 35, -19, 4},
                      Draws{"Thousand", 7, 35, 1000, 61}, Draws{"MinusThousand", 7, 35, -1000, 61},
                      Draws{"Largest", 7, 35, (1 << 30) - 1, 61}, Draws{"Smallest", 7, 35, -(1 << 30), 61},
                      Draws{"HeightZero", 7, 5, 1000, 61}, Draws{"HeightZeroNegativeWidth", -7, 5, 1000, 61},
                      Draws{"NegativeWidth", -3, 10, 1000, 61}, Draws{"OneByOne", 1, 1, 1000, 61}),
    byName);

// One splash of each strength on a 13 x 5 image, centred in column 5 to 8 so
// that row 4, which propagation never touches, shows a whole footprint row
// as stored: offsets 3 rows up for centre row 1, 2 for row 2, 1 for row 3,
// and the centre's own row for row 4.
constexpr int32_t kSplashWidth = 13, kSplashHeight = 5;

// A fixed bit pattern that does not depend on the formula used in the test. For centre row 3 and
// offset 0 the cell is one row below the centre, so q = 1.
struct Anchor {
    int32_t centreRow, offset;  // the cell (cx + offset, 4)
    uint32_t bits;
};

// One strength with its fixed values. An empty list means the strength is checked by the formula
// and the model alone.
struct Strength {
    int32_t strength;
    std::vector<Anchor> anchors;
};

class RippleSplash : public ::testing::TestWithParam<Strength> {};

// Reads the stored values back from got.current, since the splash goes into previousHeights and
// the exchange then swaps the contents of the two buffers. Only row 4 can be read like this,
// because interior cells are changed by the propagation that follows.
TEST_P(RippleSplash, StoresItsValuesRoundedOnceFromDouble) {
    const Strength st = GetParam();
    for (int32_t row = 1; row <= 4; ++row) {
        // A fresh thread for each row starts the random sequence over, which the number of skipped
        // draws relies on. A failed ASSERT leaves just this lambda, so the remaining rows are
        // still tried.
        onFreshThread([&] {
            const int64_t skip = drawsBefore(kSplashWidth, kSplashHeight, 4, [&](const std::vector<Placed> &p) {
                // The size comes first, because p is empty for a frame without a splash. Centres
                // in columns 5 to 8 reach from column 1 at the least to column 12 at the most, so
                // no part of the nine columns is cut off.
                return p.size() == 1 && p[0].strength == st.strength && p[0].cy == row && p[0].cx >= 5 && p[0].cx <= 8;
            });
            ASSERT_GE(skip, 0);
            BoundVm vm;
            skipDraws(vm, skip);
            model::Random model;
            // Brings the model to the point where skipDraws has put the host.
            model.step(skip);
            // The centre column is looked up on a copy; the model itself must still be before this
            // frame when the reference run draws it.
            model::Random ahead = model;
            const int32_t cx = drawSplashes(ahead, 4, kSplashWidth)[0].cx;

            constexpr int32_t kCount = kSplashWidth * kSplashHeight;
            // Current heights of zero keep the neighbours out of the calculation. The distinct
            // previous heights show which cells the splash replaced.
            const Frame f{kSplashWidth, distinctPixels(kCount), distinctPixels(kCount, 6),
                          distinctHeights(kCount, 3.0f, 0.5f), std::vector<uint32_t>(kCount, 0)};
            const Outcome got = runInHost(vm, f, 4);
            expectSameOutcome(got, runReference(f, 4, model));

            const uint32_t *lastRow = got.current.data() + 4 * kSplashWidth;
            for (const Anchor &a : st.anchors) {
                if (a.centreRow == row) {
                    EXPECT_EQ(a.bits, lastRow[cx + a.offset]) << "offset " << a.offset << " from row " << row;
                }
            }
            // The vertical distance from the centre to row 4: 3 for centre row 1, down to 0 for
            // centre row 4.
            const int32_t oy = 4 - row;
            for (int32_t ox = -4; ox <= 4; ++ox) {
                // At a distance of 3 rows, ox = 4 would give q = 9 + 16 = 25 and a height of 0.
                // These two cells are not checked here, only by the comparison with the model.
                if (std::abs(ox) > (oy == 3 ? 3 : 4)) continue;
                const int32_t q = ox * ox + oy * oy;
                // This happens only for centre row 4, where the centre lies in the row being read.
                // The formula would give the full strength there, but the centre is not written.
                if (q == 0)
                    EXPECT_EQ(f.previous[cx + 4 * kSplashWidth], lastRow[cx]) << "the centre keeps its height";
                else
                    EXPECT_EQ(bitsOf(static_cast<float>(st.strength * (1.0 - q / 25.0))), lastRow[cx + ox])
                        << "offset " << ox << " from row " << row;
            }
            EXPECT_EQ(f.previous[0 + 4 * kSplashWidth], lastRow[0]) << "column 0 is never splashed";
        });
    }
}

// Strength has no name member, so byName cannot be used and GoogleTest numbers the cases. Strength
// 1 at q = 20 is 1 x (1 - 20 / 25) = 0.2, and strength 7 at q = 1 is 7 x 0.96 = 6.72.
INSTANTIATE_TEST_SUITE_P(Strengths, RippleSplash,
                         ::testing::Values(Strength{0, {{2, 0, 0u}, {3, -4, 0u}}},
                                           // 0.2 to single precision; single-precision arithmetic
                                           // throughout would store 0x3E4CCCCC.
                                           Strength{1, {{2, -4, 0x3E4CCCCDu}, {2, 4, 0x3E4CCCCDu}}}, Strength{2, {}},
                                           Strength{3, {}}, Strength{4, {}}, Strength{5, {}}, Strength{6, {}},
                                           // 6.72 at q = 1 and 1.4 at q = 20.
                                           Strength{7,
                                                    {{3, 0, 0x40D70A3Du}, {2, -4, 0x3FB33333u}, {2, 4, 0x3FB33333u}}}));

// Splashes at the edges store only inside the splash cells, columns and rows
// 1 on; later splashes replace earlier ones where they overlap.
struct Placement {
    const char *name;
    int32_t maxDrops;
    // Decides from a trial frame's splashes whether it fits the case. As a plain function pointer
    // it accepts only lambdas without captures.
    bool (*wanted)(const std::vector<Placed> &);
};

constexpr int32_t kEdgeWidth = 11, kEdgeHeight = 9;

class RippleSplashEdges : public ::testing::TestWithParam<Placement> {};

// Searches for a frame with the wanted centres, runs it in host and model from that same point,
// and then checks the first row and column separately from the model.
TEST_P(RippleSplashEdges, LandOnlyInsideTheSplashCells) {
    const Placement c = GetParam();
    onFreshThread([&] {
        const int64_t skip = drawsBefore(kEdgeWidth, kEdgeHeight, c.maxDrops, c.wanted);
        // A result of -1 means no starting point was found within the search limit, and it must
        // not be used as a number of draws.
        ASSERT_GE(skip, 0);
        BoundVm vm;
        skipDraws(vm, skip);
        model::Random model;
        model.step(skip);
        constexpr int32_t kCount = kEdgeWidth * kEdgeHeight;
        const Frame f{kEdgeWidth, distinctPixels(kCount), distinctPixels(kCount, 6),
                      distinctHeights(kCount, 5.0f, 0.25f), std::vector<uint32_t>(kCount, 0)};
        const Outcome got = runInHost(vm, f, c.maxDrops);
        expectSameOutcome(got, runReference(f, c.maxDrops, model));
        // Previous heights are compared with got.current because the buffers have been exchanged
        // by now. Unchanged values here mean that neither a splash nor propagation wrote to the
        // border.
        for (int32_t i = 0; i < kEdgeWidth; ++i) EXPECT_EQ(f.previous[i], got.current[i]) << "row 0";
        for (int32_t j = 0; j < kEdgeHeight; ++j)
            EXPECT_EQ(f.previous[j * kEdgeWidth], got.current[j * kEdgeWidth]) << "column 0";
        // The picture is made from the heights passed as current, which are zero, so the splashes
        // in the other buffer do not show yet.
        EXPECT_TRUE(sameWords(got.dst, f.src)) << "flat current heights show the source as it is";
    });
}

// With maxDrops 4 the remainder is at most 3, which allows one splash; with 6 it can be 5, which
// allows two. That is why the single centres use 4 and the overlapping ones 6.
INSTANTIATE_TEST_SUITE_P(
    Centres, RippleSplashEdges,
    ::testing::Values(
        Placement{"TopLeftCorner", 4,
                  [](const std::vector<Placed> &p) { return p.size() == 1 && p[0].cx == 0 && p[0].cy == 0; }},
        Placement{"ColumnOne", 4,
                  [](const std::vector<Placed> &p) { return p.size() == 1 && p[0].cx == 1 && p[0].cy == 4; }},
        Placement{"BottomRightCorner", 4,
                  [](const std::vector<Placed> &p) {
                      return p.size() == 1 && p[0].cx == kEdgeWidth - 1 && p[0].cy == kEdgeHeight - 1;
                  }},
        Placement{"RowZeroMiddle", 4,
                  [](const std::vector<Placed> &p) { return p.size() == 1 && p[0].cx == 5 && p[0].cy == 0; }},
        Placement{"TwoOverlapping", 6,
                  [](const std::vector<Placed> &p) {
                      // Strengths that differ and are not 0 let the shared cells tell which splash
                      // was stored last. The first centre stays in columns 3 to 7 and rows 3 to 5,
                      // away from the edges.
                      return p.size() == 2 && std::abs(p[0].cx - p[1].cx) == 2 && std::abs(p[0].cy - p[1].cy) == 1 &&
                             p[0].strength != p[1].strength && p[0].strength && p[1].strength && p[0].cx > 2 &&
                             p[0].cx < 8 && p[0].cy > 2 && p[0].cy < 6;
                  }},
        Placement{"StrengthZeroOverAnother", 6,
                  [](const std::vector<Placed> &p) {
                      // The later splash of strength 0 must replace the earlier heights by zeros,
                      // not leave them standing as if it had nothing to store.
                      return p.size() == 2 && std::abs(p[0].cx - p[1].cx) <= 1 && p[0].cy == p[1].cy &&
                             p[0].strength > 3 && p[1].strength == 0;
                  }}),
    byName);

// --- propagation ---------------------------------------------------------------------

// One propagated cell, (3, 2) of a 7 x 5 frame without splashes, from the
// current heights around it and its own older height.
struct Neighbours {
    const char *name;
    // The order of the fields is the order of the terms for the cases below, which depend on it
    // once the large values cancel.
    float right, left, below, above, upperLeft, lowerLeft, upperRight, lowerRight, own;
    uint32_t bits;
};

class RipplePropagation : public ::testing::TestWithParam<Neighbours> {};

// The cell is a quarter of the sum of its four side neighbours and half its diagonal ones, less
// its own older height, then damped. Eight ones give (4 + 2) / 4 = 1.5 before the damping, and an
// older height of 3 alone gives -3, damped to about -2.7.
TEST_P(RipplePropagation, SumsInDoubleInOrderThenRoundsTwice) {
    const Neighbours n = GetParam();
    BoundVm vm;
    // The cell is 3 + 2 x 7 = 17, with both neighbours in each direction inside the image.
    constexpr int32_t kWidth = 7, kCount = 35, kCell = 3 + 2 * kWidth;
    std::vector<float> current(kCount, 0.0f), previous(kCount, 0.0f);
    current[kCell + 1] = n.right, current[kCell - 1] = n.left;
    current[kCell + kWidth] = n.below, current[kCell - kWidth] = n.above;
    current[kCell - 1 - kWidth] = n.upperLeft, current[kCell - 1 + kWidth] = n.lowerLeft;
    current[kCell + 1 - kWidth] = n.upperRight, current[kCell + 1 + kWidth] = n.lowerRight;
    // The older height belongs to the other buffer, the one the new height is written into.
    previous[kCell] = n.own;
    const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 1), bitsOf(previous), bitsOf(current)};
    // A maxDrops of 1 gives a remainder of 0 whatever number is drawn, so there is no splash and
    // no need for a fresh thread.
    const Outcome got = runInHost(vm, f, 1);
    EXPECT_EQ(n.bits, got.current[kCell]) << floatOf(got.current[kCell]);
    // The exchange has moved the heights that were current into the other buffer, bit for bit.
    EXPECT_EQ(f.current, got.previous);
}

// In SumInDouble the large terms cancel and leave 1, a quarter of which is damped to about 0.225.
// In RightLeftBelowInOrder the 1 is added to 2^60 and lost before the cancelling, so the result is
// 0; RightThenLeft cancels first and keeps it.
INSTANTIATE_TEST_SUITE_P(Cells, RipplePropagation,
                         ::testing::Values(
                             // 1.5 times the damping factor is a tie, which goes to even; with
                             // the double 0.9 it would be 0x3FACCCCD.
                             Neighbours{"EightOnes", 1, 1, 1, 1, 1, 1, 1, 1, 0, 0x3FACCCCCu},
                             Neighbours{"DiagonalCountsHalf", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x3DE66666u},
                             Neighbours{"OlderHeightSubtracted", 0, 0, 0, 0, 0, 0, 0, 0, 3, 0xC02CCCCCu},
                             // In single precision 2^40 + 1 loses the 1.
                             Neighbours{"SumInDouble", 0x1p40f, 1, -0x1p40f, 0, 0, 0, 0, 0, 0, 0x3E666666u},
                             // In double 2^60 + 1 loses it, so the order of the terms shows.
                             Neighbours{"RightLeftBelowInOrder", 0x1p60f, 1, -0x1p60f, 0, 0, 0, 0, 0, 0, 0u},
                             Neighbours{"LeftThenBelow", 1, 0x1p60f, -0x1p60f, 0, 0, 0, 0, 0, 0, 0u},
                             Neighbours{"RightThenLeft", 0x1p60f, -0x1p60f, 1, 0, 0, 0, 0, 0, 0, 0x3E666666u},
                             Neighbours{"AboveThenDiagonalsInOrder", 0, 0, 0, 0x1p60f, 2, -0x1p61f, 0, 0, 0, 0u},
                             Neighbours{"LaterDiagonalsInOrder", 0, 0, 0, 0, 0, 0x1p61f, 2, -0x1p61f, 0, 0u},
                             // v / 4 is 1 + 569 x 2^-34: stored as 1.0 before the damping,
                             // where a single rounding of the product would give 0x3F666667.
                             Neighbours{"StoredBeforeDamping", 4, 569 * 0x1p-32f, 0, 0, 0, 0, 0, 0, 0, 0x3F666666u}),
                         byName);

// --- exchange and the lagging picture ---------------------------------------------------

TEST(RippleExchange, MovesRawWordsWhateverTheyHold) {
    // Three things are told apart: cells that must cross to the other buffer, border cells that
    // propagation leaves alone, and words past the image that must stay where they are.
    BoundVm vm;
    constexpr int32_t kWidth = 9, kHeight = 7, kCells = kWidth * kHeight;
    // Signalling and quiet NaNs with payloads, infinities, negative zero and
    // subnormals must cross unchanged: a trip through a float register may
    // quieten or flush them.
    const std::vector<uint32_t> odd = {0x7F800001u, 0xFFBFFFFFu, 0x7FC12345u, 0x7F800000u, 0xFF800000u,
                                       0x80000000u, 0x00000001u, 0x807FFFFFu, 0x3F800000u, 0x00400000u};
    // Three words more than the image has cells, to see whether the exchange stops at width x
    // height.
    std::vector<uint32_t> previous(kCells + 3), current(kCells + 3);
    for (size_t i = 0; i < previous.size(); ++i) {
        // The shift binds tighter than the mask. The index goes into bits 12 to 21, below the
        // sign, the exponent and the quiet bit, which makes repeated patterns differ. At i = 13
        // infinity 0x7F800000 becomes the signalling NaN 0x7F80D000.
        previous[i] = odd[i % odd.size()] ^ static_cast<uint32_t>(i % 3 == 0 ? 0 : i << 12 & 0x3FF000u);
        // Steps of 7 reach all ten patterns, since 7 and 10 have no common factor, and the start
        // at 3 pairs the two buffers differently.
        current[i] = odd[(i * 7 + 3) % odd.size()];
    }
    const Frame f{kWidth, distinctPixels(kCells), distinctPixels(kCells, 1), previous, current};
    const Outcome got = runInHost(vm, f, 1);
    for (int32_t i = 0; i < kCells; ++i) EXPECT_EQ(current[i], got.previous[i]) << "cell " << i;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) {
                // Only the border can be compared with the old words, as the interior has been
                // propagated. These words also come from the previous buffer, through the
                // exchange.
                EXPECT_EQ(previous[x + y * kWidth], got.current[x + y * kWidth]) << x << ", " << y;
            }
    for (int32_t i = kCells; i < kCells + 3; ++i) {
        // Here each buffer is compared with itself, not with the other one, because the exchange
        // must not reach these words.
        EXPECT_EQ(previous[i], got.previous[i]) << "beyond the image";
        EXPECT_EQ(current[i], got.current[i]) << "beyond the image";
    }
}

// Both buffers zero: the picture is the source, whatever splashes fall, and
// the new state is what the splashes left, negated and damped inside.
TEST(RippleExchange, ZeroHeightsShowTheSourceAndKeepOnlyTheSplashes) {
    onFreshThread([] {
        BoundVm vm;
        // Four elements more than 17 rows of 23. They belong to no row, so the picture must not
        // cover them.
        constexpr int32_t kWidth = 23, kCount = 23 * 17 + 4;
        const std::vector<uint32_t> zero(kWidth * 17, 0u);
        const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 8), zero, zero};
        const Outcome got = runInHost(vm, f, 200);
        model::Random model;
        const Outcome expected = runReference(f, 200, model);
        expectSameOutcome(got, expected);
        std::vector<uint32_t> picture = f.src;
        // The last four elements are expected from the old destination, not from the source.
        std::copy(f.dst.end() - 4, f.dst.end(), picture.end() - 4);
        EXPECT_EQ(picture, got.dst) << "a copy of the source, its last 4 elements untouched";
        // The current heights were zero and have moved here. The splashes were stored in the other
        // buffer.
        EXPECT_EQ(zero, got.previous);
        // Without this the test would also pass if no splash had been stored at all.
        EXPECT_NE(zero, got.current) << "41 % 200 gives 20 splashes";
    });
}

// The render on a 9 x 7 image (65 elements: two beyond the last row), one
// pixel at a time: heights around it in currentHeights, or for the lag
// case in previousHeights, and the pixel it must take.
struct Slope {
    const char *name;
    int32_t x, y;
    // Heights not listed are zero. The pair counts columns first and rows second.
    std::vector<std::pair<std::pair<int, int>, float>> heights;  // offset from (x, y), height
    // The source pixel expected at (x, y), given as the place it is really read from after an
    // offset has run over the end of a row.
    int32_t fromX, fromY;
    // Puts the heights where this frame's picture must not yet take notice of them.
    bool inPrevious;
};

constexpr std::pair<int, int> kRight{1, 0}, kLeft{-1, 0}, kBelow{0, 1}, kAbove{0, -1}, kOwn{0, 0};

class RippleRender : public ::testing::TestWithParam<Slope> {};

// The picture is taken from the current heights alone. The horizontal offset is 64 times the
// difference of right and left; the vertical one is the difference of below and above, cut to an
// integer and divided by 64 rounding down. Both are held between -2 and 2.
TEST_P(RippleRender, TakesTheSourcePixelTheSlopeGives) {
    const Slope s = GetParam();
    BoundVm vm;
    constexpr int32_t kWidth = 9, kCells = 63, kCount = 65;
    // Sized for the 63 cells of the image, while the pictures have 65 elements.
    std::vector<float> heights(kCells, 0.0f);
    for (const auto &h : s.heights) heights[(s.x + h.first.first) + (s.y + h.first.second) * kWidth] = h.second;
    const std::vector<uint32_t> flat(kCells, 0u);
    const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 5), s.inPrevious ? bitsOf(heights) : flat,
                  s.inPrevious ? flat : bitsOf(heights)};
    const Outcome got = runInHost(vm, f, 1);
    const int32_t expected = s.fromX + s.fromY * kWidth, pixel = s.x + s.y * kWidth;
    EXPECT_EQ(f.src[expected], got.dst[pixel]) << "expected the source pixel (" << s.fromX << ", " << s.fromY << ")";
    // Looks through the whole source, so a pixel taken from a wrong place is reported with its
    // index, and an expected colour that occurred twice would be noticed.
    for (int32_t i = 0; i < kCells; ++i)
        if (got.dst[pixel] == f.src[i]) {
            EXPECT_EQ(expected, i) << "took pixel " << i;
        }
    // These two elements come after the last whole row and keep what the destination had.
    EXPECT_EQ(f.dst[63], got.dst[63]);
    EXPECT_EQ(f.dst[64], got.dst[64]);
}

// An infinite horizontal difference goes to the limit on its side, while NaN gives -2. Vertically
// both give 0.
const float kInf = INFINITY, kNaN = NAN;

// A rise of 2^-6 on the right is 64 x 2^-6 = 1 column. Vertically 63 / 64 gives 0 rows, but -1
// rounds down to -1 and -65 to -2. From (7, 3), two columns right is index 9 + 27 = 36, which is
// (0, 4). From (7, 4), two right and two down is index 63: the source has that element, but it is
// past the 63 cells, so the pixel keeps its own.
INSTANTIATE_TEST_SUITE_P(
    Pixels, RippleRender,
    ::testing::Values(Slope{"Flat", 4, 3, {}, 4, 3, false},
                      Slope{"RightRisesOneSixtyFourth", 4, 3, {{kRight, 0x1p-6f}}, 5, 3, false},
                      Slope{"LeftRisesOneSixtyFourth", 4, 3, {{kLeft, 0x1p-6f}}, 3, 3, false},
                      Slope{"OneThirtySecondSaturates", 4, 3, {{kRight, 0x1p-5f}}, 6, 3, false},
                      Slope{"SteepSaturates", 4, 3, {{kRight, 1000}}, 6, 3, false},
                      Slope{"SteepBackSaturates", 4, 3, {{kLeft, 1000}}, 2, 3, false},
                      Slope{"HalfBackTakesTheLeftColumn", 4, 3, {{kLeft, 0x1p-7f}}, 3, 3, false},
                      Slope{"HalfForwardKeepsTheColumn", 4, 3, {{kRight, 0x1p-7f}}, 4, 3, false},
                      // 64 x (2^-6 - 2^-36) is 1 - 2^-30, held in single precision as 1.
                      Slope{"JustUnderOneColumnIsHeldAsOne", 4, 3, {{kRight, 0x1p-6f}, {kLeft, 0x1p-36f}}, 5, 3, false},
                      Slope{"HorizontalDifferencesInDouble", 4, 3, {{kOwn, 1e10f}, {kRight, 0x1p-6f}}, 5, 3, false},
                      Slope{"MinusOneMovesUp", 4, 3, {{kAbove, 1}}, 4, 2, false},
                      Slope{"SixtyThreeStays", 4, 3, {{kBelow, 63}}, 4, 3, false},
                      Slope{"SixtyFourMovesDown", 4, 3, {{kBelow, 64}}, 4, 4, false},
                      Slope{"OneTwentyEightMovesTwoDown", 4, 3, {{kBelow, 128}}, 4, 5, false},
                      Slope{"MinusHalfTruncatesToZero", 4, 3, {{kAbove, 0.5f}}, 4, 3, false},
                      Slope{"MinusSixtyFourMovesOneUp", 4, 3, {{kAbove, 64}}, 4, 2, false},
                      Slope{"MinusSixtyFiveMovesTwoUp", 4, 3, {{kAbove, 65}}, 4, 1, false},
                      Slope{"SteepUpSaturates", 4, 3, {{kAbove, 1e6f}}, 4, 1, false},
                      Slope{"VerticalDifferencesInDouble", 4, 3, {{kOwn, 1e10f}, {kBelow, 64}}, 4, 4, false},
                      // The vertical difference converts through 64 bits and keeps the
                      // low 32: 2^32 + 512 gives 512, 2^31 gives -2^31, 2^33 gives 0.
                      Slope{"VerticalKeepsTheLow32Bits", 4, 3, {{kBelow, 0x1.000002p32f}}, 4, 5, false},
                      Slope{"VerticalOf2To31IsNegative", 4, 3, {{kBelow, 0x1p31f}}, 4, 1, false},
                      Slope{"VerticalOf2To33IsZero", 4, 3, {{kBelow, 0x1p33f}}, 4, 3, false},
                      Slope{"VerticalBeyond64BitsIsZero", 4, 3, {{kBelow, 1e20f}}, 4, 3, false},
                      Slope{"VerticalBelowMinus2To63IsZero", 4, 3, {{kAbove, 1e20f}}, 4, 3, false},
                      Slope{"VerticalInfinityIsZero", 4, 3, {{kBelow, kInf}}, 4, 3, false},
                      Slope{"VerticalNaNIsZero", 4, 3, {{kBelow, kNaN}, {kRight, 0x1p-6f}}, 5, 3, false},
                      Slope{"HorizontalNaNIsMinusTwo", 4, 3, {{kRight, kNaN}, {kBelow, 64}}, 2, 4, false},
                      Slope{"HorizontalInfinitySaturates", 4, 3, {{kRight, kInf}}, 6, 3, false},
                      Slope{"InfinityMinusInfinity", 4, 3, {{kOwn, kInf}}, 2, 3, false},
                      Slope{"BothWays", 4, 3, {{kRight, 0x1p-6f}, {kBelow, 64}}, 5, 4, false},
                      Slope{"PictureLagsOneFrame", 4, 3, {{kRight, 0x1p-5f}, {kBelow, 128}}, 4, 3, true},
                      Slope{"CarriesIntoTheNextRow", 7, 3, {{kRight, 0x1p-5f}}, 0, 4, false},
                      Slope{"CarriesDownAndOver", 7, 3, {{kRight, 0x1p-5f}, {kBelow, 64}}, 0, 5, false},
                      Slope{"BelowTheImageKeepsItsOwn", 4, 5, {{kBelow, 128}}, 4, 5, false},
                      Slope{"LastRowReachable", 4, 4, {{kBelow, 128}}, 4, 6, false},
                      Slope{"CarryPastTheEndKeepsItsOwn", 7, 4, {{kRight, 0x1p-5f}, {kBelow, 128}}, 7, 4, false},
                      Slope{"TopLeftInteriorReachesTheCorner", 2, 2, {{kLeft, 1000}, {kAbove, 1000}}, 0, 0, false}),
    byName);

// --- whole frames ---------------------------------------------------------------------

// Images with no interior (a side of 3 or less) show the source unchanged;
// their buffers still take splashes, propagation where both sides are 3,
// and the exchange.
struct Small {
    const char *name;
    // Here count is width x height exactly, so 33 at width 11 means 3 rows and 21 at width 3 means
    // 7.
    int32_t width, count;
};

class RippleSmallImage : public ::testing::TestWithParam<Small> {};

// The heights are steep enough to shift pixels in a larger image, so an exact copy shows that no
// pixel was displaced. The buffers are still compared with the model, since they do change.
TEST_P(RippleSmallImage, IsACopyOfTheSource) {
    const Small c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const Frame f{c.width, distinctPixels(c.count), distinctPixels(c.count, 3), distinctHeights(c.count, 50.0f),
                      distinctHeights(c.count, 70.0f, 3)};
        // The first draw gives 41 % 1000 = 41 and so 20 splashes, many for an image this small;
        // their stores must stay inside the buffers.
        const Outcome got = runInHost(vm, f, 1000);
        model::Random model;
        expectSameOutcome(got, runReference(f, 1000, model));
        EXPECT_EQ(f.src, got.dst);
        // Splashes and propagation write only to the other buffer, so the old current heights
        // arrive here as they were.
        EXPECT_EQ(f.current, got.previous);
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, RippleSmallImage,
                         ::testing::Values(Small{"OneByOne", 1, 1}, Small{"OneColumn", 1, 9},
                                           Small{"TwoColumns", 2, 10}, Small{"ThreeByThree", 3, 9},
                                           Small{"ThreeRows", 11, 33}, Small{"ThreeColumns", 3, 21},
                                           Small{"TwoRows", 13, 26}),
                         byName);

// Byte buffers hold the same floats as word buffers and come out the same.
TEST(RippleFrame, ByteBuffersBehaveAsWordBuffers) {
    // Runs the same frame with word buffers and with byte buffers, compares the two outcomes, and
    // then compares one of them with the model, which covers both.
    constexpr int32_t kWidth = 19, kCount = 19 * 13;
    const Frame f{kWidth, distinctPixels(kCount), distinctPixels(kCount, 2), distinctHeights(kCount, 40.0f),
                  distinctHeights(kCount, 60.0f, 1)};
    // Filled from inside the two lambdas, which capture by reference, so each thread must have
    // ended before these are read.
    Outcome words, bytes;
    std::vector<uint8_t> previousTail, currentTail;
    onFreshThread([&] {
        BoundVm vm;
        words = runInHost(vm, f, 300);
    });
    // A second fresh thread gives this run the same random numbers, and therefore the same
    // splashes, as the first.
    onFreshThread([&] {
        BoundVm vm;
        auto buffer = [&](const std::vector<uint32_t> &w) {
            // Three bytes more than the floats need, too few for another element, with a value to
            // recognise them by afterwards.
            std::vector<uint8_t> b(w.size() * 4 + 3, 0x5C);
            std::memcpy(b.data(), w.data(), w.size() * 4);
            return vm.bytes(b);
        };
        const Objects o{vm.words(f.src), vm.words(f.dst), buffer(f.previous), buffer(f.current)};
        CallResult r = callRipples(vm, o, kWidth, 300);
        EXPECT_CLEAN(r);
        EXPECT_FALSE(r.failed);
        bytes = {vm.wordsOf(o.dst), vm.wordsOf(o.previous), vm.wordsOf(o.current)};
        // Read directly as bytes, because the tail does not make up a whole word. This must happen
        // while the vm still exists.
        previousTail.assign(vm.data(o.previous) + kCount * 4, vm.data(o.previous) + kCount * 4 + 3);
        currentTail.assign(vm.data(o.current) + kCount * 4, vm.data(o.current) + kCount * 4 + 3);
    });
    expectSameOutcome(bytes, words);
    EXPECT_EQ(std::vector<uint8_t>(3, 0x5C), previousTail);
    EXPECT_EQ(std::vector<uint8_t>(3, 0x5C), currentTail);
    model::Random model;
    expectSameOutcome(words, runReference(f, 300, model));
}

// One object in several roles: every step works in place in its own loop
// order, and with one buffer for both the exchange changes nothing.
struct Shared {
    const char *name;
    // Which roles fall on one object; place() and runReference() both act on it.
    Sharing sharing;
};

class RippleSharedObjects : public ::testing::TestWithParam<Shared> {};

// With shared objects the result depends on the order of loads and stores, so the model is run on
// equally shared arrays and must give the same words.
TEST_P(RippleSharedObjects, WorkInPlaceInLoopOrder) {
    const Shared c = GetParam();
    constexpr int32_t kWidth = 13, kCount = 13 * 11;
    // Pixel words that are also modest floats, since one object may be
    // both a picture and a height buffer.
    const std::vector<uint32_t> pixels = distinctHeights(kCount, 0.05f, 0.01f);
    const Frame f{kWidth, pixels, distinctHeights(kCount, 0.03f, -0.02f), distinctHeights(kCount, 0.02f),
                  distinctHeights(kCount, 0.04f, 0.01f)};
    onFreshThread([&] {
        BoundVm vm;
        // The first draw gives 41 % 60 = 41, so 20 splashes are stored into the shared objects as
        // well.
        const Outcome got = runInHost(vm, f, 60, c.sharing);
        model::Random model;
        const Outcome expected = runReference(f, 60, model, c.sharing);
        expectSameOutcome(got, expected);
        // Restarted so that the unshared run has the same splashes; only the sharing can then
        // account for a difference.
        model::Random again;
        const Outcome separate = runReference(f, 60, again);
        // If both runs gave the same words, the case could not tell whether the host respects the
        // sharing.
        EXPECT_FALSE(separate.dst == expected.dst && separate.previous == expected.previous &&
                     separate.current == expected.current)
            << "sharing made no difference";
    });
}

INSTANTIATE_TEST_SUITE_P(Roles, RippleSharedObjects,
                         ::testing::Values(Shared{"OneBufferForBoth", Sharing::OneBuffer},
                                           Shared{"SourceIsDestination", Sharing::SourceIsDestination},
                                           Shared{"DestinationIsCurrentHeights", Sharing::DestinationIsCurrent},
                                           Shared{"AllFourOneObject", Sharing::AllFour}),
                         byName);

// Rendering in place: row 3 of a 9 x 7 image slopes down to the left under
// pixels 3 and 4, so pixel 3 takes pixel 2, and pixel 4 then takes pixel 3
// as just painted, not as it was.
TEST(RippleFrame, InPlaceRenderReadsPixelsAlreadyPainted) {
    // Pixel 3 sees -2^-6 on its right and 0 on its left, so it shifts 64 x -2^-6 = -1 column.
    // Pixel 4 has the same slope from its own neighbours and shifts by one column too.
    BoundVm vm;
    constexpr int32_t kWidth = 9, kCount = 63, kRow = 3 * kWidth;
    std::vector<float> heights(kCount, 0.0f);
    heights[kRow + 4] = -0x1p-6f;  // under pixel 3's right
    heights[kRow + 5] = -0x1p-6f;  // under pixel 4's right
    // The destination is left empty because place() uses the source object for it, and the model
    // is not run here.
    const Frame f{kWidth, distinctPixels(kCount), {}, std::vector<uint32_t>(kCount, 0u), bitsOf(heights)};
    const Outcome got = runInHost(vm, f, 1, Sharing::SourceIsDestination);
    EXPECT_EQ(f.src[kRow + 2], got.dst[kRow + 3]);
    // By the time pixel 4 is painted, pixel 3 holds the old pixel 2. An implementation that copied
    // the source first, or painted from right to left, would give the old pixel 3.
    EXPECT_EQ(f.src[kRow + 2], got.dst[kRow + 4]) << "took the source as it was at entry";
}

// Several frames in a row, the buffers passed back in the same order, on
// images large enough for any faster path, with splashes and with heights
// that are not numbers.
struct Animation {
    const char *name;
    // A height is given here instead of a pixel count, so there are no elements beyond the image.
    // All frames together use one random sequence.
    int32_t width, height, maxDrops, frames;
    // Adds infinities as well as NaNs to the starting heights.
    bool seedNaNs;
};

class RippleAnimation : public ::testing::TestWithParam<Animation> {};

// NaNs may carry another payload; every other height is exact.
::testing::AssertionResult sameHeights(const std::vector<uint32_t> &actual, const std::vector<uint32_t> &expected) {
    // Works on copies, so that the replaced payloads do not reach the arrays the caller goes on
    // using.
    std::vector<uint32_t> a = actual, e = expected;
    // Only a cell that is NaN on both sides is made equal. NaN against a number still counts as a
    // difference, and so does another length, since the complete arrays are compared afterwards.
    for (size_t i = 0; i < a.size() && i < e.size(); ++i)
        if (model::isNaNBits(a[i]) && model::isNaNBits(e[i])) a[i] = e[i];
    return sameWords(a, e);
}

// Host and model each carry their own state from frame to frame, so an error in one frame is
// likely to show up in the next ones too, and the first frame reported is the one to look at.
TEST_P(RippleAnimation, FollowsFrameByFrame) {
    const Animation c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const int32_t count = c.width * c.height;
        Frame f{c.width, distinctPixels(count), distinctPixels(count, 4), distinctHeights(count, 8.0f),
                distinctHeights(count, 9.0f, 2)};
        if (c.seedNaNs)
            for (int32_t i = 0; i < count; i += 97) {
                f.current[i] = i % 2 ? 0x7FC00000u : 0x7F800000u;
                f.previous[(i * 3) % count] = 0xFFC00001u;
            }
        // Placed once for all frames. The exchange swaps the contents and not the objects, so the
        // same arguments in the same order continue the animation.
        const Objects o = place(vm, f, Sharing::None);
        model::Random model;
        // The model's own running state, separate from f; the source is not among it because a
        // frame only reads it when no object is shared.
        std::vector<uint32_t> dst = f.dst, previous = f.previous, current = f.current;
        for (int32_t frame = 0; frame < c.frames; ++frame) {
            CallResult r = callRipples(vm, o, c.width, c.maxDrops);
            EXPECT_CLEAN(r);
            // A failed frame would leave the host behind the model, so the later frames are not
            // worth comparing and the lambda ends here.
            ASSERT_FALSE(r.failed);
            // The next call needs a stack without what this one left behind.
            vm.stack.clear();
            model::rippleFrame(f.src.data(), dst.data(), previous.data(), current.data(), c.width, c.height, c.maxDrops,
                               model);
            // Pixels are compared exactly even when there are NaNs, as a different payload does
            // not lead to a different source pixel.
            EXPECT_TRUE(sameWords(vm.wordsOf(o.dst), dst)) << "frame " << frame;
            EXPECT_TRUE(sameHeights(vm.wordsOf(o.previous), previous)) << "frame " << frame;
            EXPECT_TRUE(sameHeights(vm.wordsOf(o.current), current)) << "frame " << frame;
        }
        // One check after the last frame covers the draws of all frames, as the model has drawn
        // along with each of them.
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// The first frame draws 41 where the thread begins, so with 40 for maxDrops it has no splash and
// with 400 or 30000 it has 20; later frames vary with the numbers drawn.
INSTANTIATE_TEST_SUITE_P(Images, RippleAnimation,
                         ::testing::Values(Animation{"Odd", 67, 45, 40, 5, false},
                                           Animation{"Wide", 1031, 7, 400, 3, false},
                                           Animation{"Tall", 5, 301, 400, 3, false},
                                           Animation{"Large", 640, 480, 30000, 2, false},
                                           Animation{"WiderThanAStrip", 4099, 9, 4000, 2, false},
                                           Animation{"StripsWithNaNs", 2053, 6, 100, 2, true},
                                           Animation{"NotANumber", 131, 37, 100, 3, true}),
                         byName);

}  // namespace
}  // namespace qtp::test
