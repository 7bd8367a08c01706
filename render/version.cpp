#include "version.h"

#include <dlfcn.h>

#include <exception>
#include <filesystem>

#include "loaded_module.h"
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

namespace {

// The module as the loader finds it: the file it loaded (a bare name is
// looked up along the loader's path), or why it would not load.
std::string moduleLine(const std::string &path) {
    try {
        const LoadedModule loaded(path);
        Dl_info info{};
        if (void *entry = loaded.symbol("setInterpreter"); entry && ::dladdr(entry, &info) != 0 && info.dli_fname)
            return modulePathShown(info.dli_fname);
        return modulePathShown(path);
    } catch (const std::exception &e) {
        return modulePathShown(path) + ", which does not load (" + e.what() + ")";
    }
}

}  // namespace

std::string versionText() {
    // The module picks its ripple kernel itself, at each call, from what the
    // CPU offers; what it would pick is its own business. This program says
    // which file it loads and what the CPU offers, nothing it cannot know.
    return std::string("qtp-render ") + QTP_RENDER_VERSION + "\n" + "module   " + moduleLine(findModule()) + "\n" +
           "cpu      " + cpuFeatures() + "\n";
}

}  // namespace qtp::render
