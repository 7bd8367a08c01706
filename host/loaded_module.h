// Loads a primitive module from its file with the platform's loader, the way
// a VM loads a plugin, and finds its exports by name (and on Windows by
// ordinal).
#ifndef QTP_HOST_LOADED_MODULE_H
#define QTP_HOST_LOADED_MODULE_H

#include <string>

// The module's view of the table it is handed; the host only passes it on.
struct InterpreterProxy;

namespace qtp {

class LoadedModule {
public:
    using Primitive = int (*)();
    using SetInterpreter = int (*)(const InterpreterProxy *proxy);

    // Throws std::runtime_error naming the file when it cannot be loaded.
    explicit LoadedModule(const std::string &path = defaultPath());
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    // The library this build made: $QTP_PLUGIN when set, else the built file.
    static std::string defaultPath();
    // The library at `path`, loaded the first time it is asked for and kept
    // for the rest of the process, as a VM keeps its plugins: one load per
    // path, so every test, benchmark and fuzz input sees the same random
    // sequence state and the same export addresses.
    static const LoadedModule &shared(const std::string &path = defaultPath());

    const std::string &path() const { return path_; }
    void *symbol(const char *name) const;  // nullptr when not exported
    void *symbolByOrdinal(int ordinal) const;  // Windows only; else nullptr
    Primitive primitive(const char *name) const { return reinterpret_cast<Primitive>(symbol(name)); }
    int setInterpreter(const void *proxy) const;

private:
    std::string path_;
    void *handle_ = nullptr;
};

}  // namespace qtp

#endif
