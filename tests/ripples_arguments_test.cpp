// primitiveWaterRipples1's arguments: fetched in order, a wrong one failing
// the call without a trace; values that pass the checks but are refused
// before anything is drawn (a zero width or maxDrops, a height buffer short of
// width x height elements); and buffers just long enough.
#include <cstring>

#include "ripples_support.h"

namespace qtp::test {
namespace {

// The proxy calls expected for taking the arguments, in order. Both failure tests compare recorded
// calls against this one list, so a change to the fetch order in the model reaches them together.
const std::vector<Fetch> kRippleFetch = fetchOf(model::Primitive::Ripples);

// One case each. None and ByteBuffers must succeed; every other value must fail the call. Most
// values alter a single argument, ByteBuffers alters both height buffers, and AllWrong spoils all
// six at once.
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
        // Every type is right here; only the size differs, 36 words against the source's 35.
        DestinationLonger,
        AllWrong
    } arg;
};

// A failing case prints as its name, not as the bytes of its struct.
void PrintTo(const Arguments &c, std::ostream *os) { *os << c.name; }

class RippleArguments : public ::testing::TestWithParam<Arguments> {};

// Builds one frame with the chosen fault, records the calls the primitive makes, and compares them
// with the expected fetch. Afterwards the random sequence tells whether a number was drawn.
TEST_P(RippleArguments, AreFetchedInOrderAndAWrongOneFailsWithoutATrace) {
    const Arguments a = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        // 35 pixels at width 7 are five whole rows, so height buffers of 35 elements are exactly
        // long enough.
        constexpr int32_t kWidth = 7, kCount = 35;
        const bool all = a.arg == Arguments::AllWrong;
        // A wrong buffer takes precedence over ByteBuffers: it is the integer 3 or an object of
        // pointers. A byte buffer needs 4 * 35 = 140 bytes to hold the same 35 elements as the
        // word buffer.
        auto buffer = [&](bool wrong, bool integer) {
            return wrong                             ? (integer ? Vm::integer(3) : vm.pointers(kCount))
                   : a.arg == Arguments::ByteBuffers ? vm.bytes(4 * kCount)
                                                     : vm.words(kCount);
        };
        const Oop src = all || a.arg == Arguments::SourceBytes ? vm.bytes(kCount)
                        : a.arg == Arguments::SourceInteger    ? Vm::integer(kCount)
                                                               : vm.words(distinctPixels(kCount));
        const Oop dst = all || a.arg == Arguments::DestinationPointers ? vm.pointers(kCount)
                        : a.arg == Arguments::DestinationLonger        ? vm.words(kCount + 1)
                                                                       : vm.words(kCount);
        const Oop width = all || a.arg == Arguments::WidthObject ? vm.words(1, kWidth) : Vm::integer(kWidth);
        const Oop maxDrops = all || a.arg == Arguments::MaxDropsObject ? vm.bytes(1, 4) : Vm::integer(4);
        // AllWrong gets pointers here, not the integer, because the second argument is true for
        // PreviousInteger alone.
        const Oop previous = buffer(all || a.arg == Arguments::PreviousPointers || a.arg == Arguments::PreviousInteger,
                                    a.arg == Arguments::PreviousInteger);
        const Oop current = buffer(all || a.arg == Arguments::CurrentPointers, false);
        // The receiver goes first and the current buffer ends on top, so popping six removes the
        // arguments and leaves the receiver.
        for (Oop o : {vm.receiver(), src, dst, width, maxDrops, previous, current}) vm.push(o);
        const std::vector<Oop> frame = vm.stack;
        // Worked out before the call, while the arguments are still on the stack; a successful
        // call pops them.
        const std::vector<std::string> fetch = fetchOps(vm, kRippleFetch);
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), "primitiveWaterRipples1");
        model::Random model;
        if (a.arg == Arguments::None || a.arg == Arguments::ByteBuffers) {
            EXPECT_CLEAN(r);
            ASSERT_FALSE(r.failed);
            const std::vector<std::string> calls = opCalls(r);
            // Must stop the test when it fails: the iterator arithmetic below needs at least as
            // many calls as the fetch has, and the pop has to come after them.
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
            // Seven values were pushed and six popped, so what lay below the arguments must be
            // unchanged.
            EXPECT_EQ(std::vector<Oop>(frame.begin(), frame.end() - 6), vm.stack);
            model.next();  // 41 % 4 = 1: no splash
        } else {
            // Equality with the whole list, not just its beginning: after a wrong argument no
            // further call may follow the fetch, neither a question about a buffer's size nor a
            // pop.
            expectFailedUntouched(vm, r, before);
            EXPECT_EQ(fetch, opCalls(r));
        }
        // After a failed call the model has not been stepped, so the next number must still be the
        // first of the sequence, 41.
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, RippleArguments,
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
    // The source and the destination both have count pixels, so their sizes always agree and
    // cannot be what fails the call.
    int32_t width, count, maxDrops;
    Kind previousKind;
    // Counted in units of the kind beside it: bytes for Kind::Bytes, 32-bit words for Kind::Words.
    // The same holds for currentSize.
    size_t previousSize;
    Kind currentKind;
    size_t currentSize;
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class RippleRefusals : public ::testing::TestWithParam<Refusal> {};

// The arguments have the right types, so the complete fetch must appear first. Calls may follow
// it, unlike after a wrong type, and expectNothingAfterFetch judges those.
TEST_P(RippleRefusals, ComeAfterTheChecksWithoutATrace) {
    const Refusal c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        auto buffer = [&](Kind kind, size_t size) {
            return kind == Kind::Bytes ? vm.bytes(std::vector<uint8_t>(size, 0x3F))
                                       : vm.words(distinctHeights(size, 1.0f));
        };
        for (Oop o :
             {vm.receiver(), vm.words(distinctPixels(c.count)), vm.words(c.count), Vm::integer(c.width),
              Vm::integer(c.maxDrops), buffer(c.previousKind, c.previousSize), buffer(c.currentKind, c.currentSize)})
            vm.push(o);
        const std::vector<std::string> fetch = fetchOps(vm, kRippleFetch);
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), "primitiveWaterRipples1");
        expectFailedUntouched(vm, r, before);
        const std::vector<std::string> calls = opCalls(r);
        ASSERT_GE(calls.size(), fetch.size());
        EXPECT_EQ(fetch, std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(fetch.size())));
        expectNothingAfterFetch(r, fetch.size());
        model::Random model;
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// The elements needed are count / width, truncated, times width. For 37 pixels at width 7 that is
// 5 * 7 = 35, so 34 is one short. For width -3 and 10 pixels it is -3 * -3 = 9, so 8 is too few
// although the width is negative. Of bytes, 139 hold only 34 whole elements, and 35 hold only 8
// even though the number equals the pixel count.
INSTANTIATE_TEST_SUITE_P(
    Cases, RippleRefusals,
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
    int32_t width, count;
    Kind kind;
    // In units of kind, as in Refusal; one kind serves both buffers.
    size_t previousSize, currentSize;
};

void PrintTo(const Enough &c, std::ostream *os) { *os << c.name; }

class RippleBuffers : public ::testing::TestWithParam<Enough> {};

// Runs the same frame through the module and through runPlain, then compares the destination and
// both buffers over their full length, so a write into a longer buffer's tail shows.
TEST_P(RippleBuffers, OfWidthTimesHeightElementsAreAccepted) {
    const Enough c = GetParam();
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        // Dividing by this rounds down to whole elements: 143 and 141 bytes both give 35, and 3
        // bytes give none.
        const size_t unit = c.kind == Kind::Bytes ? 4 : 1;
        Frame f{c.width, distinctPixels(c.count), distinctPixels(c.count, 1),
                distinctHeights(c.previousSize / unit, 0.5f), distinctHeights(c.currentSize / unit, 0.25f, 1)};
        // A byte buffer's odd last bytes belong to no element.
        auto buffer = [&](const std::vector<uint32_t> &words, size_t size) {
            if (c.kind == Kind::Words) return vm.words(words);
            // The copy below covers the whole elements, so this filler remains only in the last
            // size % 4 bytes, three of them for 143.
            std::vector<uint8_t> bytes(size, 0xE7);
            // An empty vector's data() may be null, which memcpy must not be given even for zero
            // bytes.
            if (!words.empty()) std::memcpy(bytes.data(), words.data(), words.size() * 4);
            return vm.bytes(bytes);
        };
        const Objects o{vm.words(f.src), vm.words(f.dst), buffer(f.previous, c.previousSize),
                        buffer(f.current, c.currentSize)};
        CallResult r = callRipples(vm, o, c.width, 1000);
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        model::Random model;
        // Takes the same limit of 1000 as the call above, and the model it drew from is then
        // checked against the module's sequence, so both must have drawn equally many numbers.
        const Outcome expected = runPlain(f, 1000, model);
        EXPECT_TRUE(sameWords(vm.wordsOf(o.dst), expected.dst));
        EXPECT_TRUE(sameWords(vm.wordsOf(o.previous), expected.previous));
        EXPECT_TRUE(sameWords(vm.wordsOf(o.current), expected.current));
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// Here the sizes meet the need exactly or exceed it. 5 pixels at width 9 make no row, so empty
// buffers suffice; 2 pixels at width -3 also give 2 / -3 = 0 rows. Width -3 with 10 pixels needs 9
// elements, leaving three of the 12 in the current buffer as tail.
INSTANTIATE_TEST_SUITE_P(Sizes, RippleBuffers,
                         ::testing::Values(Enough{"Words", 7, 35, Kind::Words, 35, 35},
                                           Enough{"LongerWords", 7, 35, Kind::Words, 40, 36},
                                           Enough{"Bytes", 7, 35, Kind::Bytes, 140, 140},
                                           Enough{"BytesWithOddTail", 7, 35, Kind::Bytes, 143, 141},
                                           Enough{"RaggedCountWholeRowsOnly", 7, 37, Kind::Words, 35, 35},
                                           Enough{"NoRowsNoCells", 9, 5, Kind::Words, 0, 0},
                                           Enough{"NegativeWidth", -3, 10, Kind::Words, 9, 12},
                                           Enough{"NegativeWidthNoRows", -3, 2, Kind::Bytes, 0, 3}),
                         byName);

}  // namespace
}  // namespace qtp::test
