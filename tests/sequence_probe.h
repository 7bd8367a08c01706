// The module exports no random source, so its sequence is seen through an
// effect: one round dot on a 32768 x 3 image with a stride no draw can
// undercut. The call makes exactly two draws, and its dot, in the colour of a
// source whose pixels hold their own index, gives away the first draw exactly
// and the second modulo 3, which it compares with the model's sequence. It
// reports through its answers, not through a test framework, so that any
// program driving the module through the host can use it.
#ifndef QTP_TESTS_SEQUENCE_PROBE_H
#define QTP_TESTS_SEQUENCE_PROBE_H

#include <cstdint>
#include <string>

#include "loaded_module.h"
#include "model.h"
#include "vm.h"

namespace qtp::test {

class SequenceProbe {
public:
    SequenceProbe(Vm &vm, const LoadedModule &plugin);

    struct Seen {
        int32_t first;
        int32_t secondMod3;
        bool operator==(const Seen &o) const { return first == o.first && secondMod3 == o.secondMod3; }
    };
    // The probe call's two draws as seen; false, with the reason, when the
    // probe itself misbehaved.
    bool next(Seen *seen, std::string *why);
    // Whether the module's sequence on this thread stands where `model`
    // does; both move on by the probe's two draws.
    bool at(model::Random &model, std::string *why);

    static Seen expected(model::Random &model);
    static std::string text(const Seen &seen);

private:
    Vm &vm_;
    const LoadedModule &plugin_;
    Oop receiver_, src_, dst_;
};

}  // namespace qtp::test

#endif
