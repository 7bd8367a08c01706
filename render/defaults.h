// The command line's defaults that follow the picture's size (the rule is
// defaults/size_defaults.h), filled into the options the user left unset.
#ifndef QTP_RENDER_DEFAULTS_H
#define QTP_RENDER_DEFAULTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace qtp::render {

// Fills in every default left at 0 and answers one note per value the
// command uses, for the summary (e.g. "dot-size 10").
std::vector<std::string> scaleDefaults(Options &o, uint32_t width, uint32_t height);

}  // namespace qtp::render

#endif
