// The commands: load the picture, run the effects through the module, stage
// the PNGs, and commit them all at the end with a summary of what was written.
#ifndef QTP_RENDER_RENDER_H
#define QTP_RENDER_RENDER_H

#include <iosfwd>

#include "options.h"

namespace qtp::render {

// Runs the command; writes the summary to `out`. Throws an Error, having
// written nothing, when anything goes wrong.
void run(const Options &options, std::ostream &out);

}  // namespace qtp::render

#endif
