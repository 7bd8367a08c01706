// The commands: claim the outputs, load the picture, run the effects through
// the module on this thread while workers encode what is to be saved, and
// commit every file at the end with a summary of what was written.
#ifndef QTP_RENDER_RENDER_H
#define QTP_RENDER_RENDER_H

#include <iosfwd>
#include <string>

#include "options.h"

namespace qtp::render {

// Runs the command; writes the summary to `out`, or to `err` when the
// output itself goes to standard output. Throws an Error, having written
// nothing, when anything goes wrong.
void run(const Options &options, std::ostream &out, std::ostream &err);

// The module a run loads: $QTP_PLUGIN when set, else the one installed beside
// this program, else the one this build made.
std::string modulePath();

// What --version prints.
std::string versionText();

}  // namespace qtp::render

#endif
