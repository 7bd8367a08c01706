/*
 * Runs one ripple frame through the primitive in the host and through the model, starting from the
 * same arrays, and compares the resulting words. place builds host objects with the requested
 * sharing, while runPlain recreates that sharing with pointers into local copies, so both sides
 * work through the same aliases. When a frame makes splashes, the two agree only if both random
 * sequences start at the same point, which the caller must arrange. drawsBefore tells a test how
 * many draws to skip to get the splashes it wants.
 */
#include "ripples_support.h"

namespace qtp::test {

std::vector<uint32_t> bitsOf(const std::vector<float> &floats) {
    std::vector<uint32_t> words;
    for (float f : floats) words.push_back(bitsOf(f));
    return words;
}

// The first draw decides the count and the splashes then draw in order from the same generator, so
// rng ends just past the last splash.
std::vector<model::Splash> drawSplashes(model::Random &rng, int32_t maxDrops, int32_t width) {
    std::vector<model::Splash> splashes(static_cast<size_t>(model::splashCount(rng.next(), maxDrops)));
    for (model::Splash &s : splashes) s = model::drawSplash(rng, width);
    return splashes;
}

Objects place(BoundVm &vm, const Frame &f, Sharing sharing) {
    Objects o{};
    switch (sharing) {
    case Sharing::None: o = {vm.words(f.src), vm.words(f.dst), vm.words(f.previous), vm.words(f.current)}; break;
    case Sharing::OneBuffer:
        // The 0 only holds the place until the handle is copied below. The shared buffer starts
        // with the frame's previous words, and f.current goes unused.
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
    case Sharing::AllFour: o.src = o.dst = o.previous = o.current = vm.words(f.src); break;
    }
    return o;
}

CallResult callRipples(BoundVm &vm, const Objects &o, int32_t width, int32_t maxDrops) {
    return vm.call("primitiveWaterRipples1", vm.receiver(),
                   {o.src, o.dst, Vm::integer(width), Vm::integer(maxDrops), o.previous, o.current});
}

Outcome runInHost(BoundVm &vm, const Frame &f, int32_t maxDrops, Sharing sharing) {
    const Objects o = place(vm, f, sharing);
    CallResult r = callRipples(vm, o, f.width, maxDrops);
    EXPECT_CLEAN(r);
    EXPECT_FALSE(r.failed);
    vm.stack.clear();
    // A shared object is read back once for each role it plays, so aliased roles give equal
    // arrays.
    return {vm.wordsOf(o.dst), vm.wordsOf(o.previous), vm.wordsOf(o.current)};
}

Outcome runPlain(const Frame &f, int32_t maxDrops, model::Random &rng, Sharing sharing) {
    // The model writes through these pointers, so it gets copies and the same frame can still be
    // run in the host.
    std::vector<uint32_t> src = f.src, dst = f.dst, previous = f.previous, current = f.current;
    uint32_t *s = src.data(), *d = dst.data(), *p = previous.data(), *c = current.data();
    if (sharing == Sharing::OneBuffer) c = p;
    if (sharing == Sharing::SourceIsDestination) d = s;
    if (sharing == Sharing::DestinationIsCurrent) c = d;
    if (sharing == Sharing::AllFour) d = p = c = s;
    model::rippleFrame(s, d, p, c, f.width, f.height(), maxDrops, rng);
    auto view = [&](const uint32_t *q, size_t n) { return std::vector<uint32_t>(q, q + n); };
    const size_t srcLen = src.size(), dstLen = sharing == Sharing::SourceIsDestination ? srcLen : dst.size();
    const size_t prevLen = sharing == Sharing::AllFour ? srcLen : previous.size();
    // The length must come from the array c was pointed at above; current's own size could run
    // past the end of a shorter one.
    const size_t curLen = sharing == Sharing::OneBuffer              ? prevLen
                          : sharing == Sharing::DestinationIsCurrent ? dstLen
                          : sharing == Sharing::AllFour              ? srcLen
                                                                     : current.size();
    return {view(d, dstLen), view(p, prevLen), view(c, curLen)};
}

void expectSameOutcome(const Outcome &actual, const Outcome &expected) {
    EXPECT_TRUE(sameWords(actual.dst, expected.dst)) << "destination";
    EXPECT_TRUE(sameWords(actual.previous, expected.previous)) << "previousHeights";
    EXPECT_TRUE(sameWords(actual.current, expected.current)) << "currentHeights";
}

std::vector<uint32_t> distinctHeights(size_t n, float scale, float offset) {
    std::vector<uint32_t> h(n);
    // 37 and 101 share no factor, so any 101 consecutive cells differ, after which the pattern
    // repeats. Cell 0 gives 11.5 / 7 - 7, about -5.36. The added half keeps the bracket from being
    // zero, since that would need a remainder of 48.5.
    for (size_t i = 0; i < n; ++i)
        h[i] = bitsOf(offset + scale * ((static_cast<float>((i * 37 + 11) % 101) + 0.5f) / 7.0f - 7));
    return h;
}

int64_t drawsBefore(int32_t width, int32_t height, int32_t maxDrops,
                    const std::function<bool(const std::vector<Placed> &)> &wanted) {
    model::Random rng;
    for (int64_t n = 0; n < 200000; ++n, rng.next()) {
        // The trial frame draws from a copy, so rng moves exactly one draw per attempt and n stays
        // the number skipped. A height of zero would divide by zero as soon as a splash is placed.
        model::Random ahead = rng;
        std::vector<Placed> placed;
        for (const model::Splash &s : drawSplashes(ahead, maxDrops, width))
            placed.push_back({s.cx, s.rowDraw % height, s.strength});
        if (wanted(placed)) return n;
    }
    return -1;
}

}  // namespace qtp::test
