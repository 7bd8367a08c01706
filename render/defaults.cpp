/*
 * Fills in the size-dependent options still at 0 and notes those the command uses; Demo counts as
 * using all four.
 */
#include "defaults.h"

#include "size_defaults.h"

namespace qtp::render {

std::vector<std::string> scaleDefaults(Options &o, uint32_t width, uint32_t height) {
    const bool demo = o.command == Command::Demo;
    const bool squares = demo || o.command == Command::Squares, rounds = demo || o.command == Command::Rounds,
               ripples = demo || o.command == Command::Ripples;
    const SizeDefaults d = defaultsFor(width, height);
    std::vector<std::string> notes;
    auto fill = [&](int32_t &field, int32_t value, const char *name, bool used) {
        // A nonzero field is kept as it stands and gets no note.
        if (field != 0) return;
        field = value;
        // Unused values are filled in too, only unannounced: Squares can note dot-size alone.
        if (used) notes.push_back(std::string(name) + " " + std::to_string(field));
    };
    fill(o.dotSize, d.dotSize, "dot-size", squares);
    fill(o.radius, d.radius, "radius", rounds);
    fill(o.spacing, d.spacing, "spacing", rounds);
    fill(o.maxDrops, d.maxDrops, "max-drops", ripples);
    return notes;
}

}  // namespace qtp::render
