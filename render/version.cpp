#include "version.h"

#include "module.h"

namespace qtp::render {

std::string versionText() {
    const ModuleChoice module = findModule();
    std::string build;
    if (module.fromEnvironment) {
        build = "set by QTP_PLUGIN; its build is not known to this program";
    } else {
#if defined(QTP_RENDER_MODULE_PLAIN)
        build = "plain loops only (QTP_REFERENCE_ONLY)";
#else
        build = __builtin_cpu_supports("avx2") ? "fast paths, AVX2 ripples on this CPU"
                                               : "fast paths, SSE2 ripples on this CPU";
#endif
    }
    return std::string("qtp-render ") + QTP_RENDER_VERSION + "\n" + "module   " + module.path + "\n" + "build    " +
           build + "\n";
}

}  // namespace qtp::render
