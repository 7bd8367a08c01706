// The native module's answers for the wasm variants to match, as JSON.
//
//   qtp-web-cases table OUT.json
//     Runs the table of cases (table.cpp) through the host and writes every step:
//     the objects made, each call's answer, success flag, proxy calls,
//     violations, stack and the bytes of every object it was handed.
//   qtp-web-cases run REQUEST OUT
//     Replays a page's calls (see web/tests/browser.test.mjs): REQUEST is
//     lines of "picture W H FILE" (pixel words, little-endian), then
//     "squares|rounds|ripples|blank|copy ..." steps; OUT gets the
//     destination's words after the last step.
//     "splash X Y S" writes a splash of strength S centred at (X, Y) into
//     the previous heights, as the page and the JavaScript API do between
//     frames. "write" appends the destination's words to OUT there and
//     then, in place of the last step's, so one run answers many cases.
//   qtp-web-cases defaults W H [W H...]
//     Prints qtp-render's defaults for each picture size, one line each:
//     dotSize radius spacing maxDrops (the rule both link, defaults/).
//   qtp-web-cases bench CASE...
//     Times one run of a benchmark case (bench.cpp) for
//     web/bench/bench.mjs.
//
// Each group of the table runs on a thread of its own, so its random
// sequence starts at 1 as it does in a new wasm instance.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cases.h"

int main(int argc, char **argv) {
    using namespace qtp::cases;
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        const std::vector<std::string> rest(argv + (argc > 2 ? 2 : argc), argv + argc);
        if (mode == "table" && argc == 3) return writeTable(argv[2]);
        if (mode == "run" && argc == 4) return replay(argv[2], argv[3]);
        if (mode == "defaults" && argc > 3 && argc % 2 == 0) return printDefaults(rest);
        if (mode == "bench" && argc > 3) return bench(rest);
        std::fprintf(stderr,
                     "usage: qtp-web-cases table OUT.json | run REQUEST OUT | defaults W H... | bench CASE...\n");
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qtp-web-cases: %s\n", e.what());
        return 1;
    }
}
