// What a 64-bit VM can pass beyond the 32-bit values the effects compute
// with: SmallIntegers outside signed 32 bits, element counts above 2^31 - 1,
// and references whose bits above 32 matter. Each such call fails as a
// non-integer argument does (the fetches and checks go on, no element address
// is taken once the flag is clear) and touches nothing: stack, objects and
// random sequence. The ends of signed 32 bits run as the model says. The
// 32-bit interface cannot pass these values, so its builds have no cases.
#include <sstream>

#include "effects_support.h"
#include "model.h"
#include "primitives.h"

namespace qtp::test {
namespace {

using Prim = model::Primitive;
using Role = model::ArgKind;
using model::signature;
using model::Signature;

constexpr int64_t kTwo31 = int64_t{1} << 31;
constexpr int32_t kWidth = 5, kCount = 20;

#define SKIP_UNLESS_WIDE() \
    if (!kWideInterface) GTEST_SKIP() << "the 32-bit interface passes no value beyond 32 bits"

// A well-formed call on a 5 x 4 image with small waves in both height
// buffers, the integer arguments as given (the primitive's own order).
std::vector<Oop> wellFormed(Vm &vm, Prim p, const std::vector<int64_t> &integers) {
    std::vector<uint32_t> pixels(kCount);
    std::vector<float> older(kCount), newer(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        pixels[i] = 0x80102030u + 0x00010101u * static_cast<uint32_t>(i);
        older[i] = 0.25f * static_cast<float>(i % 3);
        newer[i] = -0.5f * static_cast<float>(i % 4);
    }
    const Signature &s = signature(p);
    std::vector<Oop> args;
    size_t next = 0;
    for (size_t i = 0; i < s.argc; ++i) {
        switch (s.args[i].kind) {
        case Role::Integer: args.push_back(Vm::integer(integers.at(next++))); break;
        case Role::Pixels: args.push_back(i == 0 ? vm.words(pixels) : vm.words(kCount, 0x11111111u)); break;
        case Role::Heights: args.push_back(vm.floats(i == 4 ? older : newer)); break;
        }
    }
    return args;
}

// The integer arguments of the well-formed call.
std::vector<int64_t> usualIntegers(Prim p) {
    switch (p) {
    case Prim::Add: return {3, 4};
    case Prim::Square: return {kWidth, 1};
    case Prim::Round: return {kWidth, 2, 1};
    case Prim::Ripples: return {kWidth, 9};
    }
    return {};
}

// Every integer argument of every primitive: (primitive, position, which of
// its integer arguments).
struct IntegerSlot {
    Prim prim;
    size_t position, nth;
};

std::vector<IntegerSlot> integerSlots() {
    std::vector<IntegerSlot> slots;
    for (Prim p : {Prim::Add, Prim::Square, Prim::Round, Prim::Ripples}) {
        const Signature &s = signature(p);
        size_t nth = 0;
        for (size_t i = 0; i < s.argc; ++i)
            if (s.args[i].kind == Role::Integer) slots.push_back({p, i, nth++});
    }
    return slots;
}

// Runs a call on a fresh stack above a sentinel and checks it failed and
// touched nothing, the random sequence included: the module's stands where
// `sequence` does (both then move on by the probe's draws).
CallResult expectUntouchedFailure(BoundVm &vm, Prim p, const std::vector<Oop> &args, model::Random &sequence) {
    vm.stack = {Vm::integer(-7), vm.receiver()};
    for (Oop a : args) vm.push(a);
    const Vm::Snapshot before = vm.snapshot();
    CallResult r = vm.callOnStack(plugin(), signature(p).name);
    EXPECT_CLEAN(r);
    EXPECT_TRUE(r.failed);
    EXPECT_THAT(vm.changedSince(before), ::testing::IsEmpty());
    vm.stack.clear();
    DrawProbe probe(vm);
    EXPECT_TRUE(sequenceAt(probe, sequence)) << "a failed call drew";
    return r;
}

// --- integers beyond signed 32 bits ------------------------------------------

struct BeyondCase {
    IntegerSlot slot;
    int64_t value;
};

std::string valueText(int64_t v) { return v < 0 ? "m" + std::to_string(-(v + 1)) + "p1" : std::to_string(v); }

std::ostream &operator<<(std::ostream &os, const BeyondCase &c) {
    const Signature &s = signature(c.slot.prim);
    return os << s.name << " with " << s.args[c.slot.position].name << " = " << c.value;
}

const int64_t kBeyond[] = {
    kTwo31, -kTwo31 - 1, int64_t{1} << 40, -(int64_t{1} << 40), (int64_t{1} << 60) - 1, -(int64_t{1} << 60)};

// The case lists are empty in the 32-bit interface, which cannot pass them.
std::vector<BeyondCase> beyondCases() {
    std::vector<BeyondCase> cases;
    if (!kWideInterface) return cases;
    for (const IntegerSlot &slot : integerSlots())
        for (int64_t v : kBeyond) cases.push_back({slot, v});
    return cases;
}

class BeyondThirtyTwoBits : public ::testing::TestWithParam<BeyondCase> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BeyondThirtyTwoBits);

// The failing call makes the same proxy calls as one given a non-integer in
// that position, plus the success(0) that clears the flag.
TEST_P(BeyondThirtyTwoBits, FailsAsANonIntegerDoesAndTouchesNothing) {
    const BeyondCase c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        std::vector<int64_t> integers = usualIntegers(c.slot.prim);
        integers[c.slot.nth] = c.value;
        std::vector<Oop> args = wellFormed(vm, c.slot.prim, integers);
        model::Random sequence;
        const CallResult wide = expectUntouchedFailure(vm, c.slot.prim, args, sequence);

        args[c.slot.position] = vm.words(1);
        const CallResult nonInteger = expectUntouchedFailure(vm, c.slot.prim, args, sequence);
        std::vector<std::string> expected = nonInteger.opNames();
        size_t fetch = 0;
        for (size_t seen = 0; fetch < nonInteger.ops.size(); ++fetch)
            if (nonInteger.ops[fetch].name() == "stackIntegerValue" && seen++ == c.slot.nth) break;
        ASSERT_LT(fetch, expected.size());
        expected.insert(expected.begin() + static_cast<long>(fetch) + 1, "success");
        EXPECT_EQ(expected, wide.opNames());
        ASSERT_LT(fetch + 1, wide.ops.size());
        EXPECT_EQ(c.value, wide.ops[fetch].result) << "the VM's value, decoded by stackIntegerValue";
        EXPECT_EQ(0, wide.ops[fetch + 1].arg[0]) << "success(0) right after the fetch";
    });
}

INSTANTIATE_TEST_SUITE_P(EveryIntegerArgument, BeyondThirtyTwoBits, ::testing::ValuesIn(beyondCases()),
                         [](const ::testing::TestParamInfo<BeyondCase> &info) {
                             const Signature &s = signature(info.param.slot.prim);
                             return std::string(s.shortName) + "_" + s.args[info.param.slot.position].name + "_" +
                                    valueText(info.param.value);
                         });

// --- the ends of signed 32 bits ----------------------------------------------

// -2^31 and 2^31 - 1 at every integer argument run as the model says: the
// widths give height 0, a negative spacing or dot size can never carry the
// placement past the image and fails, any radius and maxDrops run.
struct EndCase {
    IntegerSlot slot;
    int32_t value;
    bool fails;
};

std::ostream &operator<<(std::ostream &os, const EndCase &c) {
    const Signature &s = signature(c.slot.prim);
    return os << s.name << " with " << s.args[c.slot.position].name << " = " << c.value;
}

std::vector<EndCase> endCases() {
    std::vector<EndCase> cases;
    if (!kWideInterface) return cases;
    for (const IntegerSlot &slot : integerSlots()) {
        const std::string name = signature(slot.prim).args[slot.position].name;
        const bool strideArgument = name == "dotSize" || name == "spacing";
        cases.push_back({slot, INT32_MIN, strideArgument});
        cases.push_back({slot, INT32_MAX, false});
    }
    return cases;
}

class EndsOfThirtyTwoBits : public ::testing::TestWithParam<EndCase> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndsOfThirtyTwoBits);

TEST_P(EndsOfThirtyTwoBits, RunAsTheModelSays) {
    const EndCase c = GetParam();
    const Prim p = c.slot.prim;
    onFreshThread([&] {
        BoundVm vm;
        std::vector<int64_t> integers = usualIntegers(p);
        integers[c.slot.nth] = c.value;
        const std::vector<Oop> args = wellFormed(vm, p, integers);
        model::Random random;
        if (c.fails) {
            expectUntouchedFailure(vm, p, args, random);
            return;
        }
        std::vector<std::vector<uint32_t>> want;
        for (Oop a : args) want.push_back(Vm::isInteger(a) ? std::vector<uint32_t>{} : vm.wordsOf(a));
        Oop answer = vm.receiver();
        if (p == Prim::Add) {
            answer = Vm::integer(integers[0] + integers[1]);
        } else {
            const int32_t width = static_cast<int32_t>(integers[0]);
            const int32_t height = kCount / width;
            if (p == Prim::Ripples) {
                model::rippleFrame(want[0].data(), want[1].data(), want[4].data(), want[5].data(), width, height,
                                   static_cast<int32_t>(integers[1]), random);
            } else {
                const model::DotCall dots =
                    p == Prim::Square ? model::DotCall{model::DotShape::Square, static_cast<int32_t>(integers[1]), 0}
                                      : model::DotCall{model::DotShape::Round, static_cast<int32_t>(integers[1]),
                                                       static_cast<int32_t>(integers[2])};
                ASSERT_GE(model::dotsFrame(dots, want[0].data(), want[1].data(), width, height, random), 0);
            }
        }
        CallResult r = vm.call(signature(p).name, vm.receiver(), args);
        EXPECT_CLEAN(r);
        ASSERT_FALSE(r.failed);
        EXPECT_THAT(vm.stack, ::testing::ElementsAre(answer));
        for (size_t i = 0; i < args.size(); ++i)
            if (!Vm::isInteger(args[i])) {
                EXPECT_TRUE(sameWords(vm.wordsOf(args[i]), want[i])) << "argument " << i;
            }
        vm.stack.clear();
        DrawProbe probe(vm);
        EXPECT_TRUE(sequenceAt(probe, random));
    });
}

INSTANTIATE_TEST_SUITE_P(EveryIntegerArgument, EndsOfThirtyTwoBits, ::testing::ValuesIn(endCases()),
                         [](const ::testing::TestParamInfo<EndCase> &info) {
                             const Signature &s = signature(info.param.slot.prim);
                             return std::string(s.shortName) + "_" + s.args[info.param.slot.position].name + "_" +
                                    (info.param.value < 0 ? "min" : "max");
                         });

// primitiveAdd answers the exact sum, made by the VM's integerObjectOf: no
// wrap at 2^30 and no tagged word of the module's own.
TEST(WideAdd, AnswersTheExactSumThroughIntegerObjectOf) {
    SKIP_UNLESS_WIDE();
    const struct {
        int64_t a, b, sum;
    } sums[] = {{INT32_MAX, INT32_MAX, 4294967294},
                {INT32_MIN, INT32_MIN, -4294967296},
                {1073741823, 1, 1073741824},
                {INT32_MIN, INT32_MAX, -1}};
    for (const auto &s : sums) {
        BoundVm vm;
        CallResult r = vm.call("primitiveAdd", vm.receiver(), {Vm::integer(s.a), Vm::integer(s.b)});
        EXPECT_CLEAN(r);
        EXPECT_THAT(vm.stack, ::testing::ElementsAre(Vm::integer(s.sum))) << s.a << " + " << s.b;
        EXPECT_THAT(r.opNames(), ::testing::Contains("integerObjectOf"));
    }
}

// --- element counts above 2^31 - 1 -------------------------------------------

// Each object argument of each effect claims more elements than it holds:
// 2^31 (just beyond), or 2^32 more than it holds, which a count truncated to
// 32 bits would take for the true one. A byte height buffer counts bytes.
struct CountCase {
    Prim prim;
    size_t position;
    int64_t extra;  // reported = real count + extra
    bool bytes;  // the height buffer as a byte object
};

std::ostream &operator<<(std::ostream &os, const CountCase &c) {
    return os << signature(c.prim).name << " with " << signature(c.prim).args[c.position].name << " claiming +"
              << c.extra;
}

std::vector<CountCase> countCases() {
    std::vector<CountCase> cases;
    if (!kWideInterface) return cases;
    for (Prim p : {Prim::Square, Prim::Round, Prim::Ripples}) {
        const Signature &s = signature(p);
        for (size_t i = 0; i < s.argc; ++i) {
            if (s.args[i].kind == Role::Integer) continue;
            for (int64_t extra : {kTwo31 - kCount, int64_t{1} << 32}) {
                cases.push_back({p, i, extra, false});
                if (s.args[i].kind == Role::Heights) cases.push_back({p, i, extra - 3 * kCount, true});
            }
        }
    }
    return cases;
}

class CountsBeyondThirtyTwoBits : public ::testing::TestWithParam<CountCase> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CountsBeyondThirtyTwoBits);

TEST_P(CountsBeyondThirtyTwoBits, FailBeforeAnyAccess) {
    const CountCase c = GetParam();
    onFreshThread([&] {
        BoundVm vm;
        std::vector<Oop> args = wellFormed(vm, c.prim, usualIntegers(c.prim));
        if (c.bytes) args[c.position] = vm.bytes(4 * kCount);
        vm.reportSize(args[c.position], static_cast<int64_t>(vm.sizeOf(args[c.position])) + c.extra);
        ASSERT_GT(vm.reportedSize(args[c.position]), INT32_MAX);
        model::Random sequence;
        expectUntouchedFailure(vm, c.prim, args, sequence);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryObjectArgument, CountsBeyondThirtyTwoBits, ::testing::ValuesIn(countCases()),
                         [](const ::testing::TestParamInfo<CountCase> &info) {
                             const CountCase &c = info.param;
                             return std::string(signature(c.prim).shortName) + "_" +
                                    signature(c.prim).args[c.position].name + (c.bytes ? "_bytes" : "") +
                                    (c.extra > kTwo31 ? "_plus2to32" : "_2to31");
                         });

// Source and destination both claiming the same count 2^32 beyond what they
// hold: the sizes agree, and a truncated count would be the true one.
TEST(WideCounts, EqualOversizedSourceAndDestinationFail) {
    SKIP_UNLESS_WIDE();
    for (Prim p : {Prim::Square, Prim::Round, Prim::Ripples}) {
        onFreshThread([&] {
            BoundVm vm;
            std::vector<Oop> args = wellFormed(vm, p, usualIntegers(p));
            for (size_t i : {0, 1}) vm.reportSize(args[i], kCount + (int64_t{1} << 32));
            model::Random sequence;
            expectUntouchedFailure(vm, p, args, sequence);
        });
    }
}

// --- the host's 64-bit side --------------------------------------------------

// References carry bits above 32, so one truncated to 32 bits names no
// object; SmallIntegers are value x 8 + 1; the handshake compares versions as
// 64-bit values.
TEST(WideHost, ReferencesIntegersAndVersionsAreTheWideVmsOwn) {
    SKIP_UNLESS_WIDE();
    BoundVm vm;
    const Oop src = vm.words(kCount), dst = vm.words(kCount);
    EXPECT_NE(0, static_cast<int64_t>(src) >> 32);
    EXPECT_EQ(Oop{57}, Vm::integer(7));
    const Oop truncated = static_cast<Oop>(static_cast<uint32_t>(src));
    CallResult r =
        vm.call("primitivePointillize", vm.receiver(), {truncated, dst, Vm::integer(kWidth), Vm::integer(1)});
    EXPECT_CLEAN(r);
    EXPECT_TRUE(r.failed) << "a truncated reference was taken for the object";

    const struct {
        int64_t major, minor;
        int answer;
    } versions[] = {
        {1, 17, 1}, {1, int64_t{1} << 32, 1}, {(int64_t{1} << 32) + 1, 17, 0}, {1, -(int64_t{1} << 32) + 1, 0}};
    for (const auto &v : versions) {
        Vm other;
        other.majorVersionAnswer = static_cast<Oop>(v.major);
        other.minorVersionAnswer = static_cast<Oop>(v.minor);
        EXPECT_EQ(v.answer, other.bind(plugin())) << "version " << v.major << "." << v.minor;
    }
}

}  // namespace
}  // namespace qtp::test
