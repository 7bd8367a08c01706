#include "version.h"

#include <vector>

#include "module.h"
#include "ripples/ripples.h"

namespace qtp::render {

std::string rippleKernelName(RippleKernel k) {
    switch (k) {
    case RippleKernel::Plain: return "the plain loops";
    case RippleKernel::Scalar: return "the scalar rows (one double a cell)";
    case RippleKernel::Sse2: return "the SSE2 rows";
    case RippleKernel::Avx2: return "the AVX2 rows";
    case RippleKernel::Avx512: return "the AVX-512 rows";
    }
    return "an unknown kernel";
}

RippleKernel rippleKernelOfThisBuild() {
    // The module's dispatch, compiled into this program as this build
    // compiled it into the module, asked about a frame like the renderer's:
    // its four buffers apart.
    constexpr int32_t kSide = 64;
    std::vector<uint32_t> src(kSide * kSide), dst(src.size()), previous(src.size()), current(src.size());
    return rippleKernelFor(RippleFrame{src.data(), dst.data(), previous.data(), current.data(), kSide, kSide});
}

std::string versionText() {
    const ModuleChoice module = findModule();
    std::string build;
    if (module.fromEnvironment) {
        build = "set by QTP_PLUGIN; its build is not known to this program";
    } else {
#if defined(QTP_RENDER_MODULE_PLAIN)
        build = "plain loops only (QTP_PLAIN_ONLY)";
#else
        build = "fast paths";
#endif
        build += "; ripples take " + rippleKernelName(rippleKernelOfThisBuild()) + " on this CPU";
    }
    return std::string("qtp-render ") + QTP_RENDER_VERSION + "\n" + "module   " + module.path + "\n" + "build    " +
           build + "\n";
}

}  // namespace qtp::render
