/*
 * Finds where the module's random sequence stands by having it paint one dot and recovering the
 * two draws that placed it. Each source pixel holds its own index, so the dot's colour tells which
 * pixel was drawn. Probing uses up draws, so the model is advanced by two as well before the
 * results are compared.
 */
#include "probe.h"

#include <vector>

namespace qtp::model {

namespace {
constexpr int32_t kProbeWidth = 32768;
constexpr int32_t kProbeRows = 3;
}  // namespace

SequenceProbe::SequenceProbe(Vm &vm, const Plugin &plugin) : vm_(vm), plugin_(plugin) {
    std::vector<uint32_t> ownIndex(kProbeWidth * kProbeRows);
    // The largest index is 98303, below 2^24, so it survives the mask next() puts on the colour.
    for (size_t i = 0; i < ownIndex.size(); ++i) ownIndex[i] = static_cast<uint32_t>(i);
    receiver_ = vm.pointers(3);
    src_ = vm.words(ownIndex);
    dst_ = vm.words(ownIndex.size(), 0);
}

bool SequenceProbe::next(Seen *seen, std::string *why) {
    const size_t depth = vm_.stack.size();
    // Radius 2 paints a 3 x 3 patch, so some pixel of row 1 is painted
    // wherever the centre falls; spacing 4097 is a stride of 32776, which
    // ends both loops after the first dot.
    const CallResult r = vm_.call(plugin_, "primitivePointillize2Params", receiver_,
                                  {src_, dst_, Vm::integer(kProbeWidth), Vm::integer(2), Vm::integer(4097)});
    // Drops whatever the call left behind, so repeated probes do not grow the stack, even when one
    // fails.
    vm_.stack.resize(depth);
    if (!r.violations.empty() || r.returned != 0 || r.failed) {
        *why = "the probe call itself failed or broke the protocol";
        return false;
    }
    uint32_t *dst = vm_.wordData(dst_);
    uint32_t colour = 0;
    int painted = 0;
    bool oneColour = true;
    for (int32_t i = 0; i < kProbeWidth * kProbeRows; ++i) {
        if (!dst[i]) continue;
        if (!colour) colour = dst[i];
        oneColour = oneColour && colour == dst[i];
        // Cleared during the scan, because the next probe would count leftover pixels as its own.
        dst[i] = 0;
        ++painted;
    }
    if (!oneColour || painted < 1 || painted > 6) {
        *why = "the probe painted " + std::to_string(painted) + " pixels, not one dot";
        return false;
    }
    // Colour index 70000, for example, gives a first draw of 4464 and row 2.
    const int32_t index = static_cast<int32_t>(colour & 0x00FFFFFFu);
    *seen = {index % kProbeWidth, index / kProbeWidth};
    return true;
}

SequenceProbe::Seen SequenceProbe::expected(Random &model) {
    const int32_t first = model.next();
    return {first, model.next() % kProbeRows};
}

std::string SequenceProbe::text(const Seen &seen) {
    return "draws " + std::to_string(seen.first) + " and (mod 3) " + std::to_string(seen.secondMod3);
}

bool SequenceProbe::at(Random &model, std::string *why) {
    // Kept because expected() moves the model on, while the search below counts from the starting
    // point.
    const Random before = model;
    const Seen want = expected(model);
    Seen seen{};
    if (!next(&seen, why)) return false;
    if (seen == want) return true;
    // Where the module stands, when that is a few draws from the model.
    std::string where;
    // A module one draw too far on matches at off = 1.
    for (int64_t off = -64; off <= 64; ++off) {
        Random r = before.stepped(off);
        if (expected(r) == seen) {
            where = ", " + std::to_string(off < 0 ? -off : off) + " draws " + (off < 0 ? "behind" : "ahead of") +
                    " it";
            break;
        }
    }
    *why = "the module's next " + text(seen) + ", where the sequence gives " + text(want) + where;
    return false;
}

}  // namespace qtp::model
