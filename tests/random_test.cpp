// The random sequence the three effects share, seen through the effects: its
// first numbers, one sequence per thread, and its continuity across effects
// and across calls that fail.
#include "effects_support.h"
#include "thread_locals.h"

namespace qtp::test {
namespace {

TEST(RandomSequence, StartsAt41On18467And6334OnAFreshThread) {
    onFreshVm([](BoundVm &, DrawProbe &probe) {
        EXPECT_EQ((DrawProbe::Seen{41, 18467 % 3}), probe.next());
        EXPECT_EQ((DrawProbe::Seen{6334, 26500 % 3}), probe.next());
        EXPECT_EQ((DrawProbe::Seen{19169, 15724 % 3}), probe.next());
    });
}

TEST(RandomSequence, EachThreadDrawsFromItsOwn) {
    onFreshVm([](BoundVm &vm, DrawProbe &probe) {
        model::Random model;
        ASSERT_TRUE(sequenceAt(probe, model));
        skipDraws(vm, 1001);
        model.step(1001);
        // Another thread starts afresh and leaves this one where it was.
        onFreshVm([](BoundVm &, DrawProbe &otherProbe) {
            model::Random fresh;
            EXPECT_TRUE(sequenceAt(otherProbe, fresh));
            EXPECT_TRUE(sequenceAt(otherProbe, fresh));
        });
        // The module talks to the last proxy it was handed.
        ASSERT_EQ(1, vm.bind(plugin()));
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// The host's reset of the module's thread-locals, which the fuzzer makes
// before every input: the sequence starts afresh on the same thread, and
// only the module's copy on this thread moves.
TEST(RandomSequence, StartsAfreshOnThisThreadWhenItsThreadLocalsAreReset) {
    onFreshVm([](BoundVm &vm, DrawProbe &probe) {
        skipDraws(vm, 1001);
        if (!resetThreadLocals(plugin())) GTEST_SKIP() << "this C library's thread-locals cannot be found";
        model::Random model;
        ASSERT_TRUE(sequenceAt(probe, model));
        skipDraws(vm, 7);
        model.step(7);
        // A reset on another thread leaves this one where it was.
        onFreshVm([](BoundVm &other, DrawProbe &) {
            skipDraws(other, 5);
            EXPECT_TRUE(resetThreadLocals(plugin()));
        });
        ASSERT_EQ(1, vm.bind(plugin()));
        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

// Each effect takes its numbers where the last one stopped, and a failing
// call of any of them takes none.
TEST(RandomSequence, RunsOnAcrossEffectsAndPastFailedCalls) {
    onFreshVm([](BoundVm &vm, DrawProbe &probe) {
        model::Random model;
        const Oop src = vm.words(distinctPixels(9)), dst = vm.words(9), bytes = vm.bytes(9);
        const Oop heights = vm.words(9), moreHeights = vm.words(9);
        auto succeeds = [&](const char *primitive, const std::vector<Oop> &args) {
            CallResult r = vm.call(primitive, vm.receiver(), args);
            EXPECT_CLEAN(r);
            EXPECT_FALSE(r.failed) << primitive;
            vm.stack.clear();
        };
        auto fails = [&](const char *primitive, const std::vector<Oop> &args) {
            CallResult r = vm.call(primitive, vm.receiver(), args);
            EXPECT_CLEAN(r);
            EXPECT_TRUE(r.failed) << primitive;
            vm.stack.clear();
        };

        // The first square dot lands at (41 % 3, 18467 % 3) = (2, 2).
        succeeds("primitivePointillize", {src, dst, Vm::integer(3), Vm::integer(1)});
        EXPECT_NE(0u, vm.wordsOf(dst)[8]);
        model.next(), model.next();
        fails("primitivePointillize", {src, bytes, Vm::integer(3), Vm::integer(1)});
        fails("primitivePointillize", {src, dst, Vm::integer(0), Vm::integer(1)});

        // The round dot goes on with 6334 and 26500: (1, 1).
        vm.setWords(dst, std::vector<uint32_t>(9, 0));
        succeeds("primitivePointillize2Params", {src, dst, Vm::integer(3), Vm::integer(1), Vm::integer(1)});
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, distinctPixels(9)[4] | 0x7F000000u, 0, 0, 0, 0}), vm.wordsOf(dst));
        model.next(), model.next();
        fails("primitivePointillize2Params", {src, dst, Vm::integer(3), Vm::integer(1), Vm::integer(-1)});

        // A ripple frame with maxDrops 1 draws one number.
        succeeds("primitiveWaterRipples1", {src, dst, Vm::integer(3), Vm::integer(1), heights, moreHeights});
        model.next();
        fails("primitiveWaterRipples1", {src, dst, Vm::integer(3), Vm::integer(0), heights, moreHeights});
        fails("primitiveWaterRipples1", {src, dst, Vm::integer(3), Vm::integer(1), heights, vm.words(8)});

        EXPECT_TRUE(sequenceAt(probe, model));
    });
}

}  // namespace
}  // namespace qtp::test
