// primitiveAdd through the whole primitive protocol.
#include "param_name.h"
#include "support.h"

namespace qtp::test {
namespace {

// answer and word are the 32-bit interface's: the sum wrapped into the
// tagged range, and the word pushed. The 64-bit interface answers the exact
// sum, made by integerObjectOf.
struct Sum {
    int32_t a, b, answer;
    // The answer as it must lie on the stack, tagged: twice the value plus one, in 32 bits. An
    // answer of 7 gives 15, and -3 gives -5, which is 0xFFFFFFFB.
    uint32_t word;
};

std::ostream &operator<<(std::ostream &os, const Sum &s) { return os << s.a << " + " << s.b << " = " << s.answer; }

class Add : public ::testing::TestWithParam<Sum> {};

TEST_P(Add, ReplacesReceiverAndArgumentsWithTheSum) {
    const Sum s = GetParam();
    const int64_t exact = int64_t{s.a} + s.b;
    const Oop word = kWideInterface ? Vm::integer(exact) : static_cast<Oop>(static_cast<int32_t>(s.word));
    std::vector<std::string> ops = {"stackIntegerValue(1)=" + std::to_string(s.a),
                                    "stackIntegerValue(0)=" + std::to_string(s.b), "failed()=0"};
    if (kWideInterface) ops.push_back("integerObjectOf(" + std::to_string(exact) + ")=" + std::to_string(word));
    ops.push_back("popthenPush(3, " + std::to_string(word) + ")");
    BoundVm vm;
    // Any receiver gives the same answer; a tagged integer, a pointers object
    // and a word object stand for all.
    for (Oop receiver : {vm.receiver(), Vm::integer(-9), vm.words(2)}) {
        vm.stack = {Vm::integer(77)};  // an entry below the frame stays put
        CallResult r = vm.call("primitiveAdd", receiver, {Vm::integer(s.a), Vm::integer(s.b)});
        EXPECT_CLEAN(r);
        EXPECT_FALSE(r.failed);
        EXPECT_THAT(vm.stack, ::testing::ElementsAre(Vm::integer(77), word));
        EXPECT_EQ(kWideInterface ? exact : s.answer, Vm::integerValue(vm.stack.back()));
        EXPECT_EQ(ops, r.opTexts());
    }
}

// The ends of the 31-bit range a tagged integer holds, 2^30 - 1 and -2^30. One past kMax is 2^30,
// whose tagged word 0x80000001 reads back as kMin; kMax + kMax is 2^31 - 2 and wraps to -2.
constexpr int32_t kMax = 1073741823, kMin = -1073741824;

INSTANTIATE_TEST_SUITE_P(Sums, Add,
                         ::testing::Values(Sum{3, 4, 7, 15u}, Sum{-5, 2, -3, 0xFFFFFFFBu}, Sum{0, 0, 0, 1u},
                                           Sum{kMax, 1, kMin, 0x80000001u}, Sum{kMax, kMax, -2, 0xFFFFFFFDu},
                                           Sum{kMin, -1, kMax, 0x7FFFFFFFu}, Sum{kMin, kMin, 0, 1u},
                                           Sum{kMin, kMax, -1, 0xFFFFFFFFu}, Sum{-1, -1, -2, 0xFFFFFFFDu}),
                         [](const auto &info) {
                             return numberName(info.param.a) + "_plus_" + numberName(info.param.b);
                         });

// A failed primitive leaves the whole frame as it was, with the flag clear
// and 0 answered, and still fetched the second argument.
struct Bad {
    const char *name;
    // Where one is false, the test passes an object instead: a word object first, a byte object
    // second.
    bool firstIsInteger, secondIsInteger;
};

std::ostream &operator<<(std::ostream &os, const Bad &b) { return os << b.name << " not an integer"; }

class AddFailure : public ::testing::TestWithParam<Bad> {};

TEST_P(AddFailure, LeavesTheStackAsItWas) {
    const Bad bad = GetParam();
    BoundVm vm;
    Oop a = bad.firstIsInteger ? Vm::integer(5) : vm.words(1);
    Oop b = bad.secondIsInteger ? Vm::integer(6) : vm.bytes(3);
    vm.stack = {Vm::integer(77)};
    const std::vector<Oop> before = {Vm::integer(77), vm.receiver(), a, b};
    CallResult r = vm.call("primitiveAdd", vm.receiver(), {a, b});
    EXPECT_CLEAN(r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(before, vm.stack);
    EXPECT_THAT(r.opNames(), ::testing::ElementsAre("stackIntegerValue", "stackIntegerValue", "failed"));
    EXPECT_EQ(1, r.ops[0].arg[0]);
    EXPECT_EQ(0, r.ops[1].arg[0]);
}

INSTANTIATE_TEST_SUITE_P(NonIntegers, AddFailure,
                         ::testing::Values(Bad{"first", false, true}, Bad{"second", true, false},
                                           Bad{"both", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qtp::test
