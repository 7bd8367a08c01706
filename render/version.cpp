#include "version.h"

#include <filesystem>

#include "module.h"
#include "system.h"

namespace qtp::render {

std::string modulePathShown(const std::string &path) {
    // A name without a folder is the loader's to find along its search path.
    if (path.find('/') == std::string::npos) return path;
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::weakly_canonical(path, failed);
    return failed ? std::filesystem::path(path).lexically_normal().string() : whole.string();
}

std::string versionText() {
    // The module picks its ripple kernel itself, at each call, from what the
    // CPU offers; what it would pick is its own business. This program says
    // which file it loads and what the CPU offers, nothing it cannot know.
    return std::string("qtp-render ") + QTP_RENDER_VERSION + "\n" + "module   " + modulePathShown(findModule()) + "\n" +
           "cpu      " + cpuFeatures() + "\n";
}

}  // namespace qtp::render
