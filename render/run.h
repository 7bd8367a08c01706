// A run of a command: claim the outputs, load the module and the picture,
// run the effects while workers encode what is to be saved, commit every
// file at the end, then say what was written.
#ifndef QTP_RENDER_RUN_H
#define QTP_RENDER_RUN_H

#include <iosfwd>
#include <string>

#include "options.h"

namespace qtp::render {

// Runs the command; writes the summary to `out`, or to `err` when the
// output itself goes to standard output. Throws an Error, having written
// nothing, when anything goes wrong. Answers what it wrote, for a message
// should the summary fail to reach the user: the file, or how many files in
// which folder.
std::string run(const Options &options, std::ostream &out, std::ostream &err);

}  // namespace qtp::render

#endif
