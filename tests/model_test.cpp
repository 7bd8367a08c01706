// The model of the effects (model/) held to rules stated apart from it: its
// random source's jumps against its single steps, and its round dots against
// the pixel-by-pixel rule. The tests and the fuzz target judge the module by
// it, so its own faults would pass unseen there.
#include "effects_support.h"

namespace qtp::test {
namespace {

// The model's jumps, which the tests use to skip draws, against its single
// steps: forwards by any count, backwards to where it was, and the count of
// draws since the start found again.
TEST(RandomModel, StepsByAnyCountBothWays) {
    model::Random walked;
    for (int64_t n = 0; n <= 70000; ++n, walked.next()) {
        if (n % 9973 && n != 65535 && n != 65536 && n != 70000) continue;
        EXPECT_EQ(walked, model::Random{}.stepped(n)) << n << " steps on";
        EXPECT_EQ(model::Random{}, walked.stepped(-n)) << n << " steps back";
        EXPECT_EQ(n, walked.drawsSinceStart(70000));
    }
    model::Random back = walked;
    back.step(-1);
    back.next();
    EXPECT_EQ(walked, back) << "one step back undoes one draw";
    // The sequence has period 2^32: a full turn comes back to the start.
    EXPECT_EQ(model::Random{}, model::Random{}.stepped(int64_t{1} << 32));
    EXPECT_EQ(model::Random{}.stepped(-5), model::Random{}.stepped((int64_t{1} << 32) - 5));
}

// The model paints each row of a round dot from a square root made exact;
// held here to the pixel-by-pixel rule (columns and rows 1 and on) on dots
// clipped every way and on radii whose squares pass 32 bits.
struct ModelDot {
    int32_t width, height, radius, x, y;
};

TEST(RoundDotsModel, PaintsThePixelsCloserThanTheRadius) {
    const ModelDot cases[] = {
        {61, 37, 0, 30, 18},      {61, 37, 1, 30, 18},         {61, 37, 2, 30, 18},      {61, 37, 7, 30, 18},
        {61, 37, 20, 30, 18},     {61, 37, 20, 0, 0},          {61, 37, 20, 60, 36},     {61, 37, 36, 1, 35},
        {61, 37, 33, 59, 2},      {61, 37, 60, 30, 18},        {61, 37, -5, 30, 18},     {46500, 3, 46340, 41, 1},
        {46500, 3, 46341, 41, 2}, {46500, 3, 46342, 46000, 1}, {3, 46500, 46341, 1, 41}, {61, 37, (1 << 30) - 1, 5, 5},
    };
    for (const ModelDot &c : cases) {
        const std::vector<uint32_t> source = distinctPixels(size_t(c.width) * c.height);
        std::vector<uint32_t> painted(source.size(), 0), expected(source.size(), 0);
        model::paintDot({model::DotShape::Round, c.radius, 0}, source.data(), painted.data(), c.width, c.height, c.x,
                        c.y);
        const uint32_t colour = source[c.x + size_t(c.y) * c.width] | 0x7F000000u;
        for (int64_t j = 1; j < c.height; ++j)
            for (int64_t i = 1; i < c.width; ++i)
                if (c.radius > 0 && (i - c.x) * (i - c.x) + (j - c.y) * (j - c.y) < int64_t{c.radius} * c.radius)
                    expected[i + j * c.width] = colour;
        EXPECT_TRUE(sameWords(painted, expected))
            << c.width << " x " << c.height << ", radius " << c.radius << " at (" << c.x << ", " << c.y << ")";
    }
}

}  // namespace
}  // namespace qtp::test
