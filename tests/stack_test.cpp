// How much of its caller's stack each primitive takes, on every path its
// dispatch can choose and on the largest pictures the suite uses: each call
// runs on a thread with a 64 KB stack and must stay within 32 KB of it.
#include <cmath>
#include <limits>

#include "effects_support.h"
#include "stack_use.h"

namespace qtp::test {
namespace {

enum class Layout { Apart, SameObject };

struct StackCase {
    const char *name;
    const char *primitive;
    int32_t width, height;
    int32_t a, b;  // dot size, or radius and spacing; maxDrops
    Layout layout;
};

// Heights with waves, a few huge differences and NaNs, so that a frame takes
// both the moderate rows and the careful ones.
std::vector<float> wavyHeights(size_t cells) {
    std::vector<float> h(cells);
    for (size_t k = 0; k < cells; ++k) h[k] = float(std::sin(double(k) * 0.013) * 300.0);
    for (size_t k = 97; k < cells; k += 7919) h[k] = k % 2 ? 3e30f : std::numeric_limits<float>::quiet_NaN();
    return h;
}

std::vector<Oop> arguments(BoundVm &vm, const StackCase &c) {
    const size_t cells = size_t(c.width) * size_t(c.height);
    const Oop src = vm.words(distinctPixels(cells, 5));
    const Oop dst = c.layout == Layout::SameObject ? src : vm.words(cells);
    const std::string primitive = c.primitive;
    if (primitive == "primitiveAdd") return {Vm::integer(c.a), Vm::integer(c.b)};
    if (primitive == "primitivePointillize") return {src, dst, Vm::integer(c.width), Vm::integer(c.a)};
    if (primitive == "primitivePointillize2Params")
        return {src, dst, Vm::integer(c.width), Vm::integer(c.a), Vm::integer(c.b)};
    const Oop previous = vm.floats(wavyHeights(cells));
    const Oop current = c.layout == Layout::SameObject ? previous : vm.floats(wavyHeights(cells));
    return {src, vm.words(cells), Vm::integer(c.width), Vm::integer(c.a), previous, current};
}

void PrintTo(const StackCase &c, std::ostream *os) { *os << c.primitive << " " << c.name; }

class PrimitiveStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(PrimitiveStack, StaysWithinTheBound) {
    const StackCase &c = GetParam();
    BoundVm vm;
    const std::vector<Oop> args = arguments(vm, c);
    const Oop receiver = vm.receiver();
    CallResult r;
    expectStackWithinBound(std::string(c.primitive) + " " + c.name, [&] { r = vm.call(c.primitive, receiver, args); });
    EXPECT_CLEAN(r);
    EXPECT_FALSE(r.failed) << c.primitive << " " << c.name;
}

// The largest pictures: 1921 x 1081 (odd, wider than the usual screen), and
// 6003 x 40 for ripples and 30000 x 40 for round dots, the widest.
INSTANTIATE_TEST_SUITE_P(
    Paths, PrimitiveStack,
    ::testing::Values(
        StackCase{"Add", "primitiveAdd", 0, 0, 3, 4, Layout::Apart},
        StackCase{"SquareDots1", "primitivePointillize", 1921, 1081, 1, 0, Layout::Apart},
        StackCase{"SquareDots100", "primitivePointillize", 1921, 1081, 100, 0, Layout::Apart},
        StackCase{"RoundDotsInOrderSharedR20S1", "primitivePointillize2Params", 1921, 1081, 20, 1, Layout::SameObject},
        StackCase{"RoundDotsInOrderR5S1", "primitivePointillize2Params", 1921, 1081, 5, 1, Layout::Apart},
        StackCase{"RoundDotsLastToFirstR20S2", "primitivePointillize2Params", 1921, 1081, 20, 2, Layout::Apart},
        StackCase{"RoundDotsLastToFirstR50S1", "primitivePointillize2Params", 1921, 1081, 50, 1, Layout::Apart},
        StackCase{"RoundDotsLastToFirstR5000S1", "primitivePointillize2Params", 1921, 1081, 5000, 1, Layout::Apart},
        StackCase{"RoundDotsLastToFirstWideR50S1", "primitivePointillize2Params", 30000, 40, 50, 1, Layout::Apart},
        StackCase{"RipplesRows", "primitiveWaterRipples1", 1921, 1081, 30000, 0, Layout::Apart},
        StackCase{"RipplesRowsWide", "primitiveWaterRipples1", 6003, 40, 4000, 0, Layout::Apart},
        StackCase{"RipplesPlainLoops", "primitiveWaterRipples1", 1921, 1081, 30000, 0, Layout::SameObject}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qtp::test
