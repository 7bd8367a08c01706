// Hostile callers, argument by argument: every position of every primitive
// given every wrong kind of object, and every integer argument the values
// where arithmetic turns (0, ±1 and the ends of the tagged range). A case
// either fails cleanly (flag clear, 0 answered, stack and every object byte as
// before, no random number drawn) or succeeds as the primitive does: its
// arguments popped, only its destination and height buffers written, and
// exactly its share of the random sequence drawn.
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
enum class Outcome { Fails, Succeeds };

// What stands in an argument position instead of the well-formed argument.
struct Arg {
    enum Kind { Integer, Words, Bytes, Pointers } kind;
    int32_t n;  // the integer's value, or the object's element count

    std::string text() const {
        static const char *const kKinds[] = {"int", "words", "bytes", "pointers"};
        std::string v = n < 0 ? "m" + std::to_string(-int64_t{n}) : std::to_string(n);
        return std::string(kKinds[kind]) + v;
    }
};

struct Case {
    Prim prim;
    size_t position;
    Arg arg;
    Outcome outcome;
};

std::ostream &operator<<(std::ostream &os, const Case &c) {
    const Signature &s = signature(c.prim);
    return os << s.name << " with " << s.args[c.position].name << " = " << c.arg.text()
              << (c.outcome == Outcome::Fails ? " fails" : " succeeds");
}

// The well-formed call every case starts from: a 5 x 4 image, so rows and
// columns cannot be confused, with small waves in both height buffers.
constexpr int32_t kWidth = 5, kCount = 20;

std::vector<Oop> wellFormed(Vm &vm, Prim p) {
    std::vector<uint32_t> pixels(kCount);
    for (int32_t i = 0; i < kCount; ++i) pixels[i] = 0x80102030u + 0x00010101u * static_cast<uint32_t>(i);
    std::vector<float> older(kCount), newer(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        older[i] = 0.25f * static_cast<float>(i % 3);
        newer[i] = -0.5f * static_cast<float>(i % 4);
    }
    switch (p) {
    case Prim::Add: return {Vm::integer(3), Vm::integer(4)};
    case Prim::Square: return {vm.words(pixels), vm.words(kCount, 0x11111111u), Vm::integer(kWidth), Vm::integer(1)};
    case Prim::Round:
        return {vm.words(pixels), vm.words(kCount, 0x11111111u), Vm::integer(kWidth), Vm::integer(2), Vm::integer(1)};
    case Prim::Ripples:
        return {vm.words(pixels), vm.words(kCount, 0x11111111u), Vm::integer(kWidth), Vm::integer(9), vm.floats(older),
                vm.floats(newer)};
    }
    return {};
}

Oop make(Vm &vm, Arg a) {
    switch (a.kind) {
    case Arg::Integer: return Vm::integer(a.n);
    case Arg::Words: return vm.words(static_cast<size_t>(a.n), 0x3F800000u);
    case Arg::Bytes: return vm.bytes(static_cast<size_t>(a.n), 0x3F);
    case Arg::Pointers: return vm.pointers(static_cast<size_t>(a.n));
    }
    return 0;
}

// Wrong kinds for each role, and the near misses of the right kind. A height
// buffer may be any word or byte object holding width x height floats.
struct KindRow {
    Arg arg;
    Outcome outcome;
};

const std::vector<KindRow> &kindRows(Role role) {
    using A = Arg;
    static const std::vector<KindRow> kInteger = {
        {{A::Words, 1}, Outcome::Fails},
        {{A::Bytes, 4}, Outcome::Fails},
        {{A::Pointers, 1}, Outcome::Fails},
    };
    static const std::vector<KindRow> kPixels = {
        {{A::Integer, kCount}, Outcome::Fails},
        {{A::Bytes, 4 * kCount}, Outcome::Fails},  // the same bytes, as bytes
        {{A::Pointers, kCount}, Outcome::Fails},
        {{A::Words, kCount + 1}, Outcome::Fails},  // the other array's count differs
    };
    static const std::vector<KindRow> kHeights = {
        {{A::Integer, kCount}, Outcome::Fails},      {{A::Pointers, kCount}, Outcome::Fails},
        {{A::Words, kCount - 1}, Outcome::Fails},    {{A::Bytes, 4 * kCount - 1}, Outcome::Fails},
        {{A::Bytes, 4 * kCount}, Outcome::Succeeds}, {{A::Bytes, 4 * kCount + 3}, Outcome::Succeeds},
        {{A::Words, kCount + 1}, Outcome::Succeeds},
    };
    return role == Role::Integer ? kInteger : role == Role::Pixels ? kPixels : kHeights;
}

constexpr int32_t kMin = -1073741824, kMax = 1073741823;

// Integer arguments at 0, ±1 and the tagged-range ends, on the 5 x 4 image.
// A zero width, a zero maxDrops, and a dot stride that can never carry the
// placement past the image fail; everything else runs. The widths of the
// range ends give height 0 (or a negative width), where no dot is placed;
// radius 0 or below paints nothing and a huge one the whole image.
struct ValueRow {
    Prim prim;
    size_t position;
    Outcome at[5];  // for 0, 1, -1, kMin, kMax
};

constexpr Outcome S = Outcome::Succeeds, F = Outcome::Fails;
const int32_t kValues[5] = {0, 1, -1, kMin, kMax};
const ValueRow kValueRows[] = {
    {Prim::Add, 0, {S, S, S, S, S}},     {Prim::Add, 1, {S, S, S, S, S}}, {Prim::Square, 2, {F, S, S, S, S}},  // width
    {Prim::Square, 3, {S, S, F, F, S}},  // dotSize: stride 0 still ends on 5 x 4
    {Prim::Round, 2, {F, S, S, S, S}},  // width
    {Prim::Round, 3, {S, S, S, S, S}},  // radius
    {Prim::Round, 4, {S, S, F, F, S}},  // spacing
    {Prim::Ripples, 2, {F, S, S, S, S}},  // width
    {Prim::Ripples, 3, {F, S, S, S, S}},  // maxDrops
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (Prim p : {Prim::Add, Prim::Square, Prim::Round, Prim::Ripples}) {
        const Signature &s = signature(p);
        for (size_t i = 0; i < s.argc; ++i)
            for (const KindRow &k : kindRows(s.args[i].kind)) cases.push_back({p, i, k.arg, k.outcome});
    }
    for (const ValueRow &v : kValueRows)
        for (int k = 0; k < 5; ++k) cases.push_back({v.prim, v.position, {Arg::Integer, kValues[k]}, v.at[k]});
    return cases;
}

// What the call should draw, worked out from its arguments alone.
void drawAsTheCallShould(model::Random &random, Prim p, const Vm &vm, const std::vector<Oop> &args) {
    if (p == Prim::Add) return;
    const int32_t width = Vm::integerValue(args[2]);
    const int32_t height = static_cast<int32_t>(vm.sizeOf(args[0])) / width;
    if (p == Prim::Ripples) {
        const int32_t splashes = model::splashCount(random.next(), Vm::integerValue(args[3]));
        for (int32_t k = 0; k < 3 * splashes; ++k) random.next();
        return;
    }
    const int64_t stride = 8 * int64_t{Vm::integerValue(args[p == Prim::Square ? 3 : 4])};
    ASSERT_GE(model::placeDots(random, width, height, stride, [](int32_t, int32_t) {}), 0);
}

// The module's sequence must stand where the model's does.
void expectSequenceAt(DrawProbe &probe, model::Random expected) {
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(sequenceAt(probe, expected)) << "probe " << k;
}

// primitiveAdd's answer: the exact sum in the 64-bit interface, the 32-bit
// interface's tagged word of the sum wrapped into the tagged range.
Oop addAnswer(Oop a, Oop b) {
    const int64_t sum = int64_t{Vm::integerValue(a)} + Vm::integerValue(b);
    if (kWideInterface) return Vm::integer(sum);
    return static_cast<Oop>(static_cast<int32_t>(static_cast<uint32_t>(sum) << 1 | 1u));
}

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, FailsCleanlyOrRunsAsDefined) {
    const Case c = GetParam();
    const Signature &s = signature(c.prim);
    onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
        std::vector<Oop> args = wellFormed(vm, c.prim);
        args[c.position] = make(vm, c.arg);
        const Oop sentinel = Vm::integer(-7);
        vm.stack = {sentinel};
        vm.push(vm.receiver());
        for (Oop a : args) vm.push(a);
        const Vm::Snapshot before = vm.snapshot();

        model::Random random;
        CallResult r = vm.callOnStack(plugin(), s.name);
        EXPECT_CLEAN(r);
        if (c.outcome == Outcome::Fails) {
            EXPECT_TRUE(r.failed);
            EXPECT_THAT(vm.changedSince(before), ::testing::IsEmpty());
        } else {
            ASSERT_FALSE(r.failed);
            std::vector<Oop> stack = {sentinel, vm.receiver()};
            if (c.prim == Prim::Add) stack = {sentinel, addAnswer(args[0], args[1])};
            EXPECT_EQ(stack, vm.stack);
            // Only the destination and the height buffers may change.
            std::vector<std::string> mayChange = {"stack"};
            for (size_t i = 1; i < args.size(); ++i)
                if (s.args[i].kind != Role::Integer && (i == 1 || s.args[i].kind == Role::Heights)) {
                    std::ostringstream name;
                    name << "object 0x" << std::hex << args[i];
                    mayChange.push_back(name.str());
                }
            for (const std::string &changed : vm.changedSince(before))
                EXPECT_THAT(mayChange, ::testing::Contains(changed));
            drawAsTheCallShould(random, c.prim, vm, args);
        }
        vm.stack.clear();
        expectSequenceAt(probe, random);
    });
}

std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    const Case &c = info.param;
    const Signature &s = signature(c.prim);
    return std::string(s.shortName) + "_" + s.args[c.position].name + "_" + c.arg.text() + "_" +
           (c.outcome == Outcome::Fails ? "fails" : "runs");
}

INSTANTIATE_TEST_SUITE_P(EveryPosition, Hostile, ::testing::ValuesIn(allCases()), caseName);

// The dot stride's bounds on width: a 3-row image at most 32768 + stride
// pixels wide still ends, one pixel wider can never end and fails. The
// widest that runs places tens of thousands of dots before a draw of 32767
// carries the outer counter past the image.
TEST(HostileGeometry, DotPlacementRunsUpTo32768PlusStrideColumnsAndFailsBeyond) {
    for (Prim p : {Prim::Square, Prim::Round}) {
        for (int32_t width : {32776, 32777}) {
            onFreshVm([&](BoundVm &vm, DrawProbe &probe) {
                const Oop src = vm.words(3 * static_cast<size_t>(width), 0x01020304u);
                const Oop dst = vm.words(3 * static_cast<size_t>(width));
                std::vector<Oop> args = {src, dst, Vm::integer(width), Vm::integer(1)};
                if (p == Prim::Round) args.push_back(Vm::integer(1));
                CallResult r = vm.call(signature(p).name, vm.receiver(), args);
                EXPECT_CLEAN(r);
                EXPECT_EQ(width > 32776, r.failed) << signature(p).name << " width " << width;
                EXPECT_EQ(model::placementEndless(width, 3, 8), r.failed) << "the tests' own limit";
                model::Random random;
                if (!r.failed) drawAsTheCallShould(random, p, vm, args);
                vm.stack.clear();
                expectSequenceAt(probe, random);
            });
        }
    }
}

}  // namespace
}  // namespace qtp::test
