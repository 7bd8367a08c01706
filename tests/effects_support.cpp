/*
 * Builds the expected side of the effect tests and steers the random sequence those tests depend
 * on. For argument fetches, fetchOf turns a primitive's signature into steps and fetchOps plays
 * the steps on the current stack, giving text in the same form opCalls gives for recorded
 * operations. The arguments must therefore still be on the stack when fetchOps runs. The sequence
 * belongs to a thread, so onFreshVm supplies a new one, skipDraws advances it and sequenceAt
 * compares it with the model. DotEffect holds what differs between square and round dots, which
 * lets paintDots and loneDot serve both.
 */
#include "effects_support.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace qtp::test {

std::vector<uint32_t> distinctPixels(size_t count, uint32_t salt) {
    std::vector<uint32_t> pixels(count);
    for (size_t n = 0; n < count; ++n) {
        const uint32_t i = static_cast<uint32_t>(n);
        // An odd multiplier is a bijection on the low 24 bits, so colours
        // stay distinct on any image the tests make.
        const uint32_t rgb = (i * 0x2F1A3Bu + salt * 0x10101u) & 0x00FFFFFFu;
        // With salt 0 the first two alphas are 0x35 and 0xDC, one from each half of the byte
        // range. The shifted index varies the pattern from one block of 256 pixels to the next.
        const uint32_t alpha = ((i * 167u + 0x35u + salt) ^ (i >> 8)) & 0xFFu;
        pixels[n] = alpha << 24 | rgb;
    }
    return pixels;
}

::testing::AssertionResult sameWords(const std::vector<uint32_t> &actual, const std::vector<uint32_t> &expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " words where " << expected.size() << " were expected";
    size_t differing = 0, first = 0;
    // Walking from the end leaves the lowest differing index in first. The test comes before the
    // decrement, so the unsigned index stops at 0 and empty arrays skip the loop.
    for (size_t i = actual.size(); i-- > 0;)
        if (actual[i] != expected[i]) ++differing, first = i;
    if (!differing) return ::testing::AssertionSuccess();
    char buf[96];
    std::snprintf(buf, sizeof buf, "word %zu is 0x%08x where 0x%08x was expected", first,
                  static_cast<unsigned>(actual[first]), static_cast<unsigned>(expected[first]));
    return ::testing::AssertionFailure() << differing << " words differ; the first, " << buf;
}

// --- the draw probe ------------------------------------------------------------

DrawProbe::Seen DrawProbe::next() {
    Seen seen{};
    std::string why;
    // A failed expectation doesn't stop the function, so the caller still gets a value, zeroed
    // unless the probe wrote to it.
    EXPECT_TRUE(probe_.next(&seen, &why)) << why;
    return seen;
}

void onFreshVm(const std::function<void(BoundVm &, DrawProbe &)> &fn) {
    onFreshThread([&] {
        // The VM and the probe are built inside the thread's own function, and the probe, made
        // from the VM, is destroyed first.
        BoundVm vm;
        DrawProbe probe(vm);
        fn(vm, probe);
    });
}

::testing::AssertionResult sequenceAt(DrawProbe &probe, model::Random &model) {
    std::string why;
    if (probe.probe().at(model, &why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

void skipDraws(BoundVm &vm, int64_t n) {
    // Cutting the stack back to this depth after each call drops what the call left, so long skips
    // don't pile up entries and the caller's own stay in place.
    const size_t depth = vm.stack.size();
    // A 3 x 3 image takes exactly one square dot, two draws; a ripple frame
    // with maxDrops 1 draws its splash count and nothing else.
    const Oop src = vm.words(9, 0x00112233u), dst = vm.words(9);
    const Oop one = vm.words(1), two = vm.words(1), heightsA = vm.words(1), heightsB = vm.words(1);
    // Failures are counted and checked once at the end, so a skip of thousands of draws gives one
    // report.
    int failures = 0;
    // For n = 5 this makes two calls of two draws, and the ripple call below supplies the fifth.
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
    // An operation without arguments comes out as "failed()", exactly as fetchOps spells it; the
    // two spellings must stay alike.
    for (int i = 0; i < op.argc; ++i) s += (i ? ", " : "") + std::to_string(op.arg[i]);
    return s + ")";
}

std::vector<std::string> opCalls(const CallResult &r) {
    std::vector<std::string> calls;
    for (const Op &op : r.ops) calls.push_back(opCall(op));
    return calls;
}

std::vector<std::string> fetchOps(const Vm &vm, const std::vector<Fetch> &fetch) {
    std::vector<std::string> ops;
    bool failed = false;
    int64_t sourceSize = 0;
    // Depth 0 is the top of the stack, the last argument pushed. Each depth must be below the
    // stack size, as nothing checks it here.
    auto entry = [&](int depth) { return vm.stack[vm.stack.size() - 1 - static_cast<size_t>(depth)]; };
    auto call = [](const char *name, int64_t arg) { return std::string(name) + "(" + std::to_string(arg) + ")"; };
    // A tagged integer has no object to measure and counts as size 0.
    auto sizeOf = [&](Oop oop) { return Vm::isInteger(oop) ? 0 : static_cast<int64_t>(vm.sizeOf(oop)); };
    for (const Fetch &f : fetch) {
        const Oop oop = entry(f.depth);
        switch (f.what) {
        case Fetch::Value: ops.push_back(call("stackValue", f.depth)); break;
        case Fetch::Integer:
            ops.push_back(call("stackIntegerValue", f.depth));
            // Once set, the flag stays set, and later steps are still listed, as a failure doesn't
            // end the fetch.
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
            // This depends on every step so far, not on this object alone: after a width that is
            // no integer, even good pixel arrays are checked but their field is not fetched.
            if (!failed) ops.push_back(call("firstIndexableField", oop));
            break;
        }
        case Fetch::SourceSize:
            ops.push_back(call("stSizeOf", oop));
            sourceSize = sizeOf(oop);
            break;
        // Needs an earlier SourceSize step, or the comparison is with 0. A source of 20 and a
        // destination of 21 give stSizeOf, success(0), failed().
        case Fetch::SizeCheck: {
            const bool same = sizeOf(oop) == sourceSize;
            ops.push_back(call("stSizeOf", oop));
            ops.push_back(call("success", same));
            failed = failed || !same;
            ops.push_back("failed()");
            break;
        }
        }
    }
    return ops;
}

// The snapshot must be taken after the arguments are pushed, because a failed call leaves them on
// the stack.
void expectFailedUntouched(const Vm &vm, const CallResult &r, const Vm::Snapshot &before) {
    EXPECT_CLEAN(r);
    EXPECT_TRUE(r.failed) << "the call succeeded";
    EXPECT_THAT(vm.changedSince(before), ::testing::IsEmpty());
}

void expectNothingAfterFetch(const CallResult &r, size_t fetchLength) {
    for (size_t i = fetchLength; i < r.ops.size(); ++i) {
        const std::string name = r.ops[i].name();
        // These names only ask about objects or the flag; any other operation from index
        // fetchLength on is reported.
        EXPECT_TRUE(name == "success" || name == "failed" || name == "isWords" || name == "stSizeOf")
            << "operation " << i << ", " << opCall(r.ops[i]) << ", after the arguments were fetched";
    }
}

std::vector<Fetch> fetchOf(model::Primitive p) {
    using model::ArgKind;
    const model::Signature &s = model::signature(p);
    std::vector<int> pixels, integers, heights;  // depths, in argument order
    for (size_t i = 0; i < s.argc; ++i) {
        // The last argument lies on top, so of five arguments the first has depth 4 and the last
        // depth 0.
        const int depth = static_cast<int>(s.argc - 1 - i);
        (s.args[i].kind == ArgKind::Pixels    ? pixels
         : s.args[i].kind == ArgKind::Heights ? heights
                                              : integers)
            .push_back(depth);
    }
    // The picture: both arrays and the width taken, both arrays checked, the
    // source's size read.
    std::vector<Fetch> fetch;
    for (int d : pixels) fetch.push_back({Fetch::Value, d});
    // Taking the front elements requires a signature with at least one integer and one pixel
    // array, so primitiveAdd must not be passed here.
    fetch.push_back({Fetch::Integer, integers.front()});
    for (int d : pixels) fetch.push_back({Fetch::Pixels, d});
    fetch.push_back({Fetch::SourceSize, pixels.front()});
    // The effect's own integers, then its height buffers taken and checked;
    // last, the destination's size against the source's.
    for (size_t i = 1; i < integers.size(); ++i) fetch.push_back({Fetch::Integer, integers[i]});
    for (int d : heights) fetch.push_back({Fetch::Value, d});
    for (int d : heights) fetch.push_back({Fetch::Buffer, d});
    fetch.push_back({Fetch::SizeCheck, pixels.back()});
    return fetch;
}

// --- dot effects ---------------------------------------------------------------

DotEffect::DotEffect(model::Primitive p)
    : primitive(model::signature(p).name),
      round(p == model::Primitive::Round),
      argc(static_cast<int>(model::signature(p).argc)),
      fetch(fetchOf(p)) {}

// These are built during static initialization through model::signature and fetchOf. Initializers
// of globals in other source files must not read them, since the order between files is not fixed.
const DotEffect kSquareDots(model::Primitive::Square);
const DotEffect kRoundDots(model::Primitive::Round);

std::vector<Oop> DotEffect::arguments(Oop src, Oop dst, int32_t width, int32_t size, int32_t spacing) const {
    if (round) return {src, dst, Vm::integer(width), Vm::integer(size), Vm::integer(spacing)};
    return {src, dst, Vm::integer(width), Vm::integer(size)};
}

model::DotCall DotEffect::call(int32_t size, int32_t spacing) const {
    return {round ? model::DotShape::Round : model::DotShape::Square, size, spacing};
}

int64_t DotEffect::stride(int32_t size, int32_t spacing) const { return call(size, spacing).stride(); }

// Only the shape matters here; the size and spacing of 1 are fillers.
uint32_t DotEffect::colour(uint32_t p) const { return model::dotColour(call(1, 1).shape, p); }

int64_t paintDots(const DotEffect &effect, const uint32_t *src, uint32_t *dst, int32_t width, int32_t height,
                  int32_t size, int32_t spacing, model::Random &model) {
    return model::dotsFrame(effect.call(size, spacing), src, dst, width, height, model);
}

LoneDot loneDot(BoundVm &vm, const DotEffect &effect, int32_t size, uint32_t salt) {
    LoneDot d;
    d.source = distinctPixels(kLoneWidth * kLoneHeight);
    // Pass a nonzero salt: with 0 this equals the source, and an untouched pixel would look the
    // same as one copied from the source.
    d.before = distinctPixels(d.source.size(), salt);
    const Oop src = vm.words(d.source), dst = vm.words(d.before);
    CallResult r = vm.call(effect.primitive, vm.receiver(), effect.arguments(src, dst, kLoneWidth, size, 1));
    EXPECT_CLEAN(r);
    EXPECT_FALSE(r.failed);
    vm.stack.clear();
    d.after = vm.wordsOf(dst);
    // The index is 41 + 7 x 46 = 363. The colour comes from the test's own copy of the source, not
    // from the VM's array.
    d.colour = effect.colour(d.source[d.at(0, 0)]);
    return d;
}

}  // namespace qtp::test
