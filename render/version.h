// What --version prints: the program's version, the module it loads and how
// that module was built.
#ifndef QTP_RENDER_VERSION_H
#define QTP_RENDER_VERSION_H

#include <string>

enum class RippleKernel;

namespace qtp::render {

std::string versionText();

// The ripple kernel the module this build made takes on this CPU, as its
// own dispatch answers, and its name as --version gives it.
RippleKernel rippleKernelOfThisBuild();
std::string rippleKernelName(RippleKernel k);

}  // namespace qtp::render

#endif
