#include "version.h"

#include <vector>

#include "module.h"
#include "ripples/ripples.h"

namespace qtp::render {

std::string rippleKernelName(RippleKernel k) { return rippleKernelLabel(k); }

RippleKernel rippleKernelOfThisBuild() {
    // The module's choice, compiled into this program as the module has it,
    // asked with the module's widest kernel about a frame like the
    // renderer's: its four buffers apart.
    constexpr int32_t kSide = 64;
    std::vector<uint32_t> src(kSide * kSide), dst(src.size()), previous(src.size()), current(src.size());
    return chooseRippleKernel(RippleKernel::QTP_RENDER_MODULE_WIDEST, cpuRippleKernels(),
                              RippleFrame{src.data(), dst.data(), previous.data(), current.data(), kSide, kSide});
}

std::string versionText() {
    const ModuleChoice module = findModule();
    std::string build;
    if (module.fromEnvironment) {
        build = "set by QTP_PLUGIN; its build is not known to this program";
    } else {
        build = "fast paths; ripples take " + rippleKernelName(rippleKernelOfThisBuild()) + " on this CPU";
    }
    return std::string("qtp-render ") + QTP_RENDER_VERSION + "\n" + "module   " + module.path + "\n" + "build    " +
           build + "\n";
}

}  // namespace qtp::render
