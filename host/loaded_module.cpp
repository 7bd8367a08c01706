/*
 * Opens a library with the platform's loader and answers export addresses from the one handle each
 * object holds until it is destroyed. A failed load throws from the constructor, so an object that
 * exists has a handle. Callers of shared get a cached object per path, while setInterpreter finds
 * its function through symbol before calling it.
 */
#include "loaded_module.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qtp {

std::string LoadedModule::defaultPath() {
    // A variable that is set but empty counts as unset.
    if (const char *env = std::getenv("QTP_PLUGIN"); env && *env) return env;
    return QTP_PLUGIN_PATH;  // set by the build: the library it made
}

const LoadedModule &LoadedModule::shared(const std::string &path) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<LoadedModule>> loaded;
    std::lock_guard<std::mutex> hold(lock);
    // The key is the path as spelled, so two spellings of one file make two entries. If the
    // constructor throws, the entry stays null and the next request tries again.
    std::unique_ptr<LoadedModule> &p = loaded[path];
    if (!p) p.reset(new LoadedModule(path));
    return *p;
}

#if defined(_WIN32)

LoadedModule::LoadedModule(const std::string &path) : path_(path) {
    handle_ = reinterpret_cast<void *>(LoadLibraryA(path.c_str()));
    if (!handle_) throw std::runtime_error("cannot load " + path + " (error " + std::to_string(GetLastError()) + ")");
    // Where the loader found it, so that the file itself can be inspected.
    char found[MAX_PATH];
    DWORD n = GetModuleFileNameA(reinterpret_cast<HMODULE>(handle_), found, MAX_PATH);
    // A length of MAX_PATH means the name was cut off, so the path asked for is kept.
    if (n > 0 && n < MAX_PATH) path_.assign(found, n);
}

LoadedModule::~LoadedModule() { FreeLibrary(reinterpret_cast<HMODULE>(handle_)); }

void *LoadedModule::symbol(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

void *LoadedModule::symbolByOrdinal(int ordinal) const {
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
}

#else

LoadedModule::LoadedModule(const std::string &path) : path_(path) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
}

LoadedModule::~LoadedModule() { dlclose(handle_); }

void *LoadedModule::symbol(const char *name) const { return dlsym(handle_, name); }

void *LoadedModule::symbolByOrdinal(int) const { return nullptr; }

#endif

int LoadedModule::setInterpreter(const void *proxy) const {
    auto fn = reinterpret_cast<SetInterpreter>(symbol("setInterpreter"));
    if (!fn) throw std::runtime_error("no setInterpreter export in " + path_);
    return fn(static_cast<const InterpreterProxy *>(proxy));
}

}  // namespace qtp
