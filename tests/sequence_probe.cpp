#include "sequence_probe.h"

namespace qtp::test {

namespace {
constexpr int32_t kProbeWidth = 32768;
constexpr int32_t kProbeRows = 3;
}  // namespace

SequenceProbe::SequenceProbe(Vm &vm, const LoadedModule &plugin) : vm_(vm), plugin_(plugin) {
    constexpr size_t kCells = size_t{kProbeWidth} * kProbeRows;
    receiver_ = vm.pointers(3);
    src_ = vm.words(kCells, 0);
    dst_ = vm.words(kCells, 0);
    uint32_t *ownIndex = vm.wordData(src_);
    for (size_t i = 0; i < kCells; ++i) ownIndex[i] = static_cast<uint32_t>(i);
}

bool SequenceProbe::next(Seen *seen, std::string *why) {
    const size_t depth = vm_.stack.size();
    // Radius 2 paints a 3 x 3 patch, so some pixel of row 1 is painted
    // wherever the centre falls; spacing 4097 is a stride of 32776, which
    // ends both loops after the first dot.
    const CallResult r = vm_.call(plugin_, "primitivePointillize2Params", receiver_,
                                  {src_, dst_, Vm::integer(kProbeWidth), Vm::integer(2), Vm::integer(4097)});
    vm_.stack.resize(depth);
    if (!r.violations.empty() || r.returned != 0 || r.failed) {
        *why = "the probe call itself failed or broke the protocol";
        return false;
    }
    // Row 0 is never painted and the 3 x 3 patch always covers row 1, so
    // the dot is found there; then every painted pixel, which lies within
    // a column of it, is counted and cleared.
    uint32_t *dst = vm_.wordData(dst_);
    int32_t column = 0;
    while (column < kProbeWidth && !dst[kProbeWidth + column]) ++column;
    if (column == kProbeWidth) {
        *why = "the probe painted nothing in row 1";
        return false;
    }
    const uint32_t colour = dst[kProbeWidth + column];
    int painted = 0;
    bool oneColour = true;
    for (int32_t y = 1; y < kProbeRows; ++y)
        for (int32_t x = column; x <= column + 2 && x < kProbeWidth; ++x) {
            uint32_t &p = dst[x + y * kProbeWidth];
            if (!p) continue;
            oneColour = oneColour && p == colour;
            p = 0;
            ++painted;
        }
    for (int32_t i = 0; i < kProbeWidth * kProbeRows; i += 4096)
        oneColour = oneColour && !dst[i];  // a sample of the rest stays clear
    if (!oneColour || painted < 1 || painted > 6) {
        *why = "the probe painted " + std::to_string(painted) + " pixels, not one dot";
        return false;
    }
    const int32_t index = static_cast<int32_t>(colour & 0x00FFFFFFu);
    *seen = {index % kProbeWidth, index / kProbeWidth};
    return true;
}

SequenceProbe::Seen SequenceProbe::expected(model::Random &model) {
    const int32_t first = model.next();
    return {first, model.next() % kProbeRows};
}

std::string SequenceProbe::text(const Seen &seen) {
    return "draws " + std::to_string(seen.first) + " and (mod 3) " + std::to_string(seen.secondMod3);
}

bool SequenceProbe::at(model::Random &model, std::string *why) {
    const model::Random before = model;
    const Seen want = expected(model);
    Seen seen{};
    if (!next(&seen, why)) return false;
    if (seen == want) return true;
    // Where the module stands, when that is a few draws from the model.
    std::string where;
    for (int64_t off = -64; off <= 64; ++off) {
        model::Random r = before.stepped(off);
        if (expected(r) == seen) {
            where = ", " + std::to_string(off < 0 ? -off : off) + " draws " + (off < 0 ? "behind" : "ahead of") + " it";
            break;
        }
    }
    *why = "the module's next " + text(seen) + ", where the sequence gives " + text(want) + where;
    return false;
}

}  // namespace qtp::test
