// What --version prints: the program's version, the module it loads and how
// that module was built.
#ifndef QTP_RENDER_VERSION_H
#define QTP_RENDER_VERSION_H

#include <string>

namespace qtp::render {

std::string versionText();

}  // namespace qtp::render

#endif
