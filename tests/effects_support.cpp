/*
 * Drives the plugin's dot primitives on a simulated host and compares each outcome with one worked
 * out beforehand: the host operations, the stack, the pixels and the position of the random
 * sequence. A check runs on a fresh thread, pushes the receiver and arguments, derives the
 * expected operations from that stack, takes a snapshot, makes the call and last asks the probe
 * where the sequence stands. That order matters, because a successful call pops its arguments and
 * the probe itself draws. The model's random state is the shared thread: painting the expected
 * image advances it by two draws per dot, while a call that must fail leaves it at its start.
 */
#include "effects_support.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace qtp::test {

// The salt shifts both colour and alpha, so two images whose salts differ modulo 256 differ at
// every index. That lets a test tell source pixels from what the destination held before.
std::vector<uint32_t> distinctPixels(size_t count, uint32_t salt) {
    std::vector<uint32_t> pixels(count);
    for (size_t n = 0; n < count; ++n) {
        const uint32_t i = static_cast<uint32_t>(n);
        // An odd multiplier is a bijection on the low 24 bits, so colours
        // stay distinct on any image the tests make.
        const uint32_t rgb = (i * 0x2F1A3Bu + salt * 0x10101u) & 0x00FFFFFFu;
        // 167 is odd, so the low byte of i * 167 takes 256 values and then repeats; folding in i
        // >> 8 keeps the next 256 words from getting the same alphas. With salt 0, index 0 gives
        // 0x35 and index 1 gives 167 + 53 = 220, so word 1 is 0xDC2F1A3B.
        const uint32_t alpha = ((i * 167u + 0x35u + salt) ^ (i >> 8)) & 0xFFu;
        pixels[n] = alpha << 24 | rgb;
    }
    return pixels;
}

::testing::AssertionResult sameWords(const std::vector<uint32_t> &actual, const std::vector<uint32_t> &expected) {
    // The sizes must agree before the loop, which indexes both arrays by the length of the first.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " words where " << expected.size() << " were expected";
    size_t differing = 0, first = 0;
    // Walking from the end down lets each mismatch overwrite the previous one, so first finishes
    // at the lowest differing index. The comma keeps the count and the index under the same
    // condition.
    for (size_t i = actual.size(); i-- > 0;)
        if (actual[i] != expected[i]) ++differing, first = i;
    if (!differing) return ::testing::AssertionSuccess();
    // The longest text, with a 20-digit index, is 69 characters, so it fits with its terminator.
    char buf[96];
    std::snprintf(buf, sizeof buf, "word %zu is 0x%08x where 0x%08x was expected", first,
                  static_cast<unsigned>(actual[first]), static_cast<unsigned>(expected[first]));
    return ::testing::AssertionFailure() << differing << " words differ; the first, " << buf;
}

// --- the draw probe ------------------------------------------------------------

DrawProbe::Seen DrawProbe::next() {
    // Zeroed first, so a probe that fails before filling it in still gives the caller defined
    // values.
    Seen seen{};
    std::string why;
    EXPECT_TRUE(probe_.next(&seen, &why)) << why;
    return seen;
}

::testing::AssertionResult sequenceAt(DrawProbe &probe, model::Random &model) {
    std::string why;
    // The model is passed by reference and moves on with the module, so several checks can follow
    // one another on the same pair.
    if (probe.probe().at(model, &why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

// Even counts are made up of dot calls, two draws apiece, and an odd remainder takes one ripple
// call: n = 5 makes two dot calls and one ripple call.
void skipDraws(BoundVm &vm, int64_t n) {
    // Cutting back to this depth after each call removes whatever it left behind, including the
    // arguments of a failed one, so anything the caller had pushed stays in place.
    const size_t depth = vm.stack.size();
    // A 3 x 3 image takes exactly one square dot, two draws; a ripple frame
    // with maxDrops 1 draws its splash count and nothing else.
    const Oop src = vm.words(9, 0x00112233u), dst = vm.words(9);
    const Oop one = vm.words(1), two = vm.words(1), heightsA = vm.words(1), heightsB = vm.words(1);
    // Failures are summed and reported once after the loops, so a large n does not produce a
    // message for each call.
    int failures = 0;
    for (int64_t pairs = n / 2; pairs > 0; --pairs) {
        failures += vm.call("primitivePointillize", vm.receiver(), {src, dst, Vm::integer(3), Vm::integer(1)}).failed;
        vm.stack.resize(depth);
    }
    if (n % 2) {
        failures += vm.call("primitiveWaterRipples1", vm.receiver(),
                            {one, two, Vm::integer(1), Vm::integer(1), heightsA, heightsB})
                        .failed;
        vm.stack.resize(depth);
    }
    EXPECT_EQ(0, failures) << "calls made only to move the sequence on failed";
}

// --- host operations ---------------------------------------------------------

std::string opCall(const Op &op) {
    std::string s = op.name() + "(";
    for (int i = 0; i < op.argc; ++i) s += (i ? ", " : "") + std::to_string(op.arg[i]);
    return s + ")";
}

// Keeps the recorded order, so comparing two of these lists also checks the sequence in which
// operations were made.
std::vector<std::string> opCalls(const CallResult &r) {
    std::vector<std::string> calls;
    for (const Op &op : r.ops) calls.push_back(opCall(op));
    return calls;
}

// Replays the fetch steps against the arguments without calling the module. It has to run while
// they are still on the stack, and a SourceSize step has to come before the SizeCheck that relies
// on it.
std::vector<std::string> fetchOps(const Vm &vm, const std::vector<Fetch> &fetch) {
    std::vector<std::string> ops;
    bool failed = false;
    int64_t sourceSize = 0;
    // Depth 0 is the top of the stack, so the last argument pushed has depth 0 and the first has
    // depth argc - 1.
    auto entry = [&](int depth) { return vm.stack[vm.stack.size() - 1 - static_cast<size_t>(depth)]; };
    auto call = [](const char *name, int64_t arg) { return std::string(name) + "(" + std::to_string(arg) + ")"; };
    // An immediate integer counts as size 0. A source given as an integer therefore also fails the
    // size check against a 35-element destination, and that second success(0) is part of the
    // expected list.
    auto sizeOf = [&](Oop oop) { return Vm::isInteger(oop) ? 0 : static_cast<int64_t>(vm.sizeOf(oop)); };
    for (const Fetch &f : fetch) {
        const Oop oop = entry(f.depth);
        switch (f.what) {
        case Fetch::Value: ops.push_back(call("stackValue", f.depth)); break;
        case Fetch::Integer:
            ops.push_back(call("stackIntegerValue", f.depth));
            // The flag is sticky: once a step clears it, later good arguments do not restore it,
            // though their checks are still recorded.
            failed = failed || !Vm::isInteger(oop);
            break;
        case Fetch::Pixels:
        case Fetch::Buffer: {
            const bool words = f.what == Fetch::Pixels;
            const bool ok =
                !Vm::isInteger(oop) && (vm.kind(oop) == Kind::Words || (!words && vm.kind(oop) == Kind::Bytes));
            ops.push_back(call(words ? "isWords" : "isWordsOrBytes", oop));
            ops.push_back(call("success", ok));
            failed = failed || !ok;
            ops.push_back("failed()");
            // This looks at the whole fetch so far, not just at this argument. If the width was
            // not an integer, neither image has its first field fetched, even when both are proper
            // word arrays.
            if (!failed) ops.push_back(call("firstIndexableField", oop));
            break;
        }
        case Fetch::SourceSize:
            ops.push_back(call("stSizeOf", oop));
            sourceSize = sizeOf(oop);
            break;
        case Fetch::SizeCheck: {
            const bool same = sizeOf(oop) == sourceSize;
            ops.push_back(call("stSizeOf", oop));
            // Records the outcome of this comparison alone. With sizes equal but an earlier
            // argument wrong it is success(1), while the flag stays failed.
            ops.push_back(call("success", same));
            failed = failed || !same;
            ops.push_back("failed()");
            break;
        }
        }
    }
    return ops;
}

// The snapshot has to be taken after the arguments are pushed, since a failed call must leave them
// on the stack.
void expectFailedUntouched(const Vm &vm, const CallResult &r, const Vm::Snapshot &before) {
    EXPECT_CLEAN(r);
    EXPECT_TRUE(r.failed) << "the call succeeded";
    EXPECT_THAT(vm.changedSince(before), ::testing::IsEmpty());
}

// Repeated checks are tolerated here because they read without changing anything; a pop, a push or
// another argument fetch is reported with its index.
void expectNothingAfterFetch(const CallResult &r, size_t fetchLength) {
    for (size_t i = fetchLength; i < r.ops.size(); ++i) {
        const std::string name = r.ops[i].name();
        EXPECT_TRUE(name == "success" || name == "failed" || name == "isWords" || name == "stSizeOf")
            << "operation " << i << ", " << opCall(r.ops[i]) << ", after the arguments were fetched";
    }
}

// --- dot effects ---------------------------------------------------------------

const DotEffect kSquareDots{"primitivePointillize",
                            false,
                            4,
                            {{Fetch::Value, 3},
                             {Fetch::Value, 2},
                             {Fetch::Integer, 1},
                             {Fetch::Pixels, 3},
                             {Fetch::Pixels, 2},
                             {Fetch::SourceSize, 3},
                             {Fetch::Integer, 0},
                             {Fetch::SizeCheck, 2}}};

// One more argument moves the others a place deeper: source 4, destination 3, width 2, radius 1,
// spacing 0. Both radius and spacing are read between measuring the source and checking the
// destination's size.
const DotEffect kRoundDots{"primitivePointillize2Params",
                           true,
                           5,
                           {{Fetch::Value, 4},
                            {Fetch::Value, 3},
                            {Fetch::Integer, 2},
                            {Fetch::Pixels, 4},
                            {Fetch::Pixels, 3},
                            {Fetch::SourceSize, 4},
                            {Fetch::Integer, 1},
                            {Fetch::Integer, 0},
                            {Fetch::SizeCheck, 3}}};

// The order here fixes the depths in the fetch tables. Square dots drop the spacing, so there is
// no fifth entry to index.
std::vector<Oop> DotEffect::arguments(Oop src, Oop dst, int32_t width, int32_t size, int32_t spacing) const {
    if (round) return {src, dst, Vm::integer(width), Vm::integer(size), Vm::integer(spacing)};
    return {src, dst, Vm::integer(width), Vm::integer(size)};
}

model::DotCall DotEffect::call(int32_t size, int32_t spacing) const {
    return {round ? model::DotShape::Round : model::DotShape::Square, size, spacing};
}

int64_t DotEffect::stride(int32_t size, int32_t spacing) const { return call(size, spacing).stride(); }

// The rule depends on the shape alone; the size and spacing of 1 are placeholders needed to build
// the call.
uint32_t DotEffect::colour(uint32_t p) const { return model::dotColour(call(1, 1).shape, p); }

int64_t paintDots(const DotEffect &effect, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height,
                  int32_t size, int32_t spacing, model::Random &model) {
    return model::dotsFrame(effect.call(size, spacing), src, dst, width, height, model);
}

// The first two draws of a fresh sequence are 41 and 18467, giving 41 % 46 = 41 and 18467 % 13 =
// 7. With a stride of 8 the inner counter becomes 15, past 11, and the outer one 49, past 44, so
// both loops end after that dot.
LoneDot loneDot(BoundVm &vm, const DotEffect &effect, int32_t size, uint32_t salt) {
    LoneDot d;
    d.source = distinctPixels(kLoneWidth * kLoneHeight);
    d.before = distinctPixels(d.source.size(), salt);
    const Oop src = vm.words(d.source), dst = vm.words(d.before);
    CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, kLoneWidth, size, 1));
    EXPECT_CLEAN(r);
    EXPECT_FALSE(r.failed);
    // Empties the whole stack, so a caller must not keep entries of its own there across this
    // call.
    vm.stack.clear();
    d.after = vm.wordsOf(dst);
    d.colour = effect.colour(d.source[d.at(0, 0)]);
    return d;
}

// The third number is an element count, not a height: the rows are count / width, so 10 elements
// at width 5 make two. The cases sit on either side of each limit: with a stride of 8 per unit of
// spacing, 904 gives 7232 and 32768 + 7232 just reaches 40000, while 903 falls 8 short.
// FarBackwards has a stride of -2^33, whose low 32 bits are zero, so it would pass for no stride
// if cut to that width.
std::vector<PlacementCase> placementCases() {
    constexpr int32_t kMaxDraw = static_cast<int32_t>(model::kDrawLimit);
    return {
        // Fewer than three rows: only stepping moves the outer counter.
        {"TwoRowsNoStride", 5, 10, 0, true},
        {"TwoRowsBackwards", 5, 10, -1, true},
        {"NoRowsNoStride", 5, 4, 0, true},
        {"TwoRowsForwards", 5, 10, 1, false},
        {"NoRowsForwards", 9, 5, 1, false},
        // Fewer than three columns: the outer loop never starts.
        {"TwoColumnsNoStride", 2, 10, 0, false},
        {"TwoColumnsBackwards", 2, 10, -1, false},
        {"NegativeWidthNoStride", -5, 10, 0, false},
        {"NegativeWidthBackwards", -3, 10, -1, false},
        // A backward stride never reaches a loop's end. With no stride a
        // loop ends only on a draw of its very last value, and no draw
        // exceeds 32767.
        {"Backwards", 3, 9, -1, true},
        {"FarBackwards", 7, 35, -(1 << 30), true},
        {"NoStrideSmallest", 3, 9, 0, false},
        {"NoStrideOdd", 11, 77, 0, false},
        {"NoStrideWidest", kMaxDraw, 3 * kMaxDraw, 0, false},
        {"NoStrideTooWide", kMaxDraw + 1, 3 * (kMaxDraw + 1), 0, true},
        {"NoStrideTallest", 3, 3 * kMaxDraw, 0, false},
        {"NoStrideTooTall", 3, 3 * (kMaxDraw + 1), 0, true},
        // Forwards: the last draw plus the stride must be able to pass
        // width - 2 and height - 2.
        {"StrideEightWidest", kMaxDraw + 8, 3 * (kMaxDraw + 8), 1, false},
        {"StrideEightTooWide", kMaxDraw + 9, 3 * (kMaxDraw + 9), 1, true},
        {"StrideEightTallest", 3, 3 * (kMaxDraw + 8), 1, false},
        {"StrideEightTooTall", 3, 3 * (kMaxDraw + 9), 1, true},
        {"LongStrideWidest", 40000, 120000, 904, false},
        {"LongStrideTooWide", 40000, 120000, 903, true},
    };
}

namespace {

// Pushes receiver and arguments and answers the fetch the call must make.
std::vector<std::string> pushCall(BoundVm &vm, const DotEffect &effect, const std::vector<Oop> &args) {
    // The receiver goes beneath the arguments, and the fetch is worked out after the last push
    // because its depths count from the top.
    vm.push(vm.receiver());
    for (Oop a : args) vm.push(a);
    return fetchOps(vm, effect.fetch);
}

void expectFetchThenNothing(const CallResult &r, const std::vector<std::string> &fetch) {
    const std::vector<std::string> calls = opCalls(r);
    // Guards the prefix taken below, which would run past the end of a shorter list. The assertion
    // leaves this helper alone; the calling test goes on.
    ASSERT_GE(calls.size(), fetch.size()) << ::testing::PrintToString(calls);
    EXPECT_EQ(fetch, std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(fetch.size())))
        << "the argument checks come first, in their order";
    expectNothingAfterFetch(r, fetch.size());
}

}  // namespace

void checkPlacement(const DotEffect &effect, const PlacementCase &c) {
    // The sequence belongs to the thread, so a new one puts the module at the same start as a
    // default model, whatever earlier tests drew.
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const std::vector<uint32_t> source = distinctPixels(static_cast<size_t>(c.count));
        const Oop src = vm.words(source), dst = vm.words(source.size(), 0);
        // The square dot's size is also its spacing; a round dot of radius 1
        // is one pixel.
        const int32_t size = effect.round ? 1 : c.spacing;
        const std::vector<std::string> fetch =
            pushCall(vm, effect, effect.arguments(src, dst, c.width, size, c.spacing));
        // Taken after the push, so the comparison covers the arguments on the stack as well as the
        // objects.
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), effect.primitive);
        model::Random model;
        if (c.fails) {
            expectFailedUntouched(vm, r, before);
            expectFetchThenNothing(r, fetch);
        } else {
            EXPECT_CLEAN(r);
            ASSERT_FALSE(r.failed);
            std::vector<std::string> expectedOps = fetch;
            // A successful call adds one operation to the fetch, the pop of its arguments, which
            // leaves the receiver as the result.
            expectedOps.push_back("pop(" + std::to_string(effect.argc) + ")");
            EXPECT_EQ(expectedOps, opCalls(r));
            EXPECT_THAT(vm.stack, ::testing::ElementsAre(vm.receiver()));
            std::vector<uint32_t> expected(source.size(), 0);
            // Paints the expected image from the same source and moves the model on by the draws
            // the module should have made. The height is derived as count / width, with a zero
            // width kept out of the division.
            const int64_t dots = paintDots(effect, source.data(), expected.data(), c.width,
                                           c.width ? c.count / c.width : 0, size, c.spacing, model);
            ASSERT_GE(dots, 0) << "the test's own placement did not end";
            EXPECT_TRUE(sameWords(vm.wordsOf(dst), expected)) << dots << " dots";
        }
        // On the failure path the model has not moved, so this shows that the refused call drew
        // nothing; otherwise it shows that it drew two numbers per dot.
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

std::vector<DotFault> dotFaults(bool round) {
    std::vector<DotFault> faults = {{"AllRight", DotFault::None},
                                    {"SourceOfBytes", DotFault::SourceBytes},
                                    {"SourceAnInteger", DotFault::SourceInteger},
                                    {"DestinationOfPointers", DotFault::DestinationPointers},
                                    {"WidthAnObject", DotFault::WidthObject},
                                    {"SizeAnObject", DotFault::SizeObject},
                                    {"SpacingAnObject", DotFault::SpacingObject},
                                    {"DestinationLonger", DotFault::DestinationLonger},
                                    {"SourceLonger", DotFault::SourceLonger},
                                    {"AllWrong", DotFault::AllWrong}};
    // The index is that of SpacingAnObject in the list above, so inserting or reordering entries
    // before it means changing this number too.
    if (!round) faults.erase(faults.begin() + 6);  // square dots take no spacing
    return faults;
}

void checkDotFault(const DotEffect &effect, const DotFault &fault) {
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        constexpr int32_t kWidth = 7, kCount = 35;
        const bool all = fault.arg == DotFault::AllWrong;
        // The wrong kinds keep 35 elements, so the kind is what fails and not the length. The
        // longer arrays have 36, which still makes five rows of 7, leaving the size comparison as
        // the one fault.
        const Oop src = all || fault.arg == DotFault::SourceBytes ? vm.bytes(kCount, 0x5A)
                        : fault.arg == DotFault::SourceInteger    ? Vm::integer(kCount)
                        : fault.arg == DotFault::SourceLonger     ? vm.words(distinctPixels(kCount + 1))
                                                                  : vm.words(distinctPixels(kCount));
        const Oop dst = all || fault.arg == DotFault::DestinationPointers ? vm.pointers(kCount)
                        : fault.arg == DotFault::DestinationLonger        ? vm.words(kCount + 1)
                                                                          : vm.words(kCount);
        std::vector<Oop> args = effect.arguments(src, dst, kWidth, 1, 1);
        // The replacement objects hold the right number inside an array, so the call has to fail
        // on the argument's kind and not on its value.
        if (all || fault.arg == DotFault::WidthObject) args[2] = vm.words(1, kWidth);
        if (all || fault.arg == DotFault::SizeObject) args[3] = vm.words(1, 1);
        if ((all || fault.arg == DotFault::SpacingObject) && effect.round) args[4] = vm.bytes(1, 1);

        const std::vector<std::string> fetch = pushCall(vm, effect, args);
        const std::vector<Oop> frame = vm.stack;
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), effect.primitive);

        model::Random model;
        if (fault.arg != DotFault::None) {
            expectFailedUntouched(vm, r, before);
            // An exact match, stricter than the placement check: a bad argument must end the call
            // straight after the fetch, without even a repeated check.
            EXPECT_EQ(fetch, opCalls(r));
        } else {
            EXPECT_CLEAN(r);
            EXPECT_FALSE(r.failed);
            std::vector<std::string> expected = fetch;
            expected.push_back("pop(" + std::to_string(effect.argc) + ")");
            EXPECT_EQ(expected, opCalls(r));
            // The stack must be the old frame less its arguments, which leaves the receiver in
            // place.
            EXPECT_EQ(std::vector<Oop>(frame.begin(), frame.end() - effect.argc), vm.stack);
            // The draws 41 and 18467 land on (6, 2); adding 8 takes both counters past their
            // limits of 5 and 3, so there is no second dot.
            model.next(), model.next();  // the one dot of a 7 x 5 image at stride 8
        }
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// The arguments themselves are well formed and equal in size, so the whole fetch succeeds and the
// refusal has to come after it, before any draw or pop.
void checkZeroWidth(const DotEffect &effect, int32_t count) {
    onFreshThread([&] {
        BoundVm vm;
        DrawProbe probe(vm);
        const Oop src = vm.words(distinctPixels(static_cast<size_t>(count))), dst = vm.words(count, 0);
        const std::vector<std::string> fetch = pushCall(vm, effect, effect.arguments(src, dst, 0, 1, 1));
        const Vm::Snapshot before = vm.snapshot();
        CallResult r = vm.callOnStack(plugin(), effect.primitive);
        expectFailedUntouched(vm, r, before);
        expectFetchThenNothing(r, fetch);
        model::Random model;
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

}  // namespace qtp::test
