// What --version prints: the program's version, the module file it loads
// (or why it does not load) and the CPU features the module's fast paths
// choose among.
#ifndef QTP_RENDER_VERSION_H
#define QTP_RENDER_VERSION_H

#include <string>

namespace qtp::render {

std::string versionText();

// A module path as --version shows it: absolute, with no "." or ".." and
// symbolic links resolved where it exists.
std::string modulePathShown(const std::string &path);

}  // namespace qtp::render

#endif
