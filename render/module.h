// The plugin driven the way a VM drives it: the library loaded with the
// platform's loader and bound through setInterpreter, pictures and height
// buffers held in the host's object memory, and each primitive called with
// its receiver and arguments on the stack and judged by the success flag.
#ifndef QTP_RENDER_MODULE_H
#define QTP_RENDER_MODULE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "vm.h"

namespace qtp::render {

// Which library a run loads: $QTP_PLUGIN when set, else the one installed
// beside this program, else the one this build made.
std::string findModule();

class Module {
public:
    // Loads the library at `path` and binds it; throws an Error naming the
    // file if it cannot be loaded or refuses the interpreter proxy.
    explicit Module(const std::string &path);

    const std::string &path() const { return plugin_.path(); }

    // A pixel array holding a copy of `count` words, or `count` words of `fill`.
    Oop pixels(const uint32_t *words, size_t count);
    Oop pixels(size_t count, uint32_t fill);
    // A height buffer of `count` floats, all 0.
    Oop heights(size_t count);
    uint32_t *words(Oop oop) { return vm_.wordData(oop); }

    // The three effects. Each throws an Error naming the primitive and the
    // likely reason when the module fails the call; `when` says which call of
    // the run it was (e.g. "call 3 of 100").
    void pointillize(Oop srcBits, Oop dstBits, int32_t width, int32_t dotSize, const std::string &when);
    void pointillize2Params(Oop srcBits, Oop dstBits, int32_t width, int32_t radius, int32_t spacing,
                            const std::string &when);
    void waterRipples1(Oop srcBits, Oop dstBits, int32_t width, int32_t maxDrops, Oop previousHeights,
                       Oop currentHeights, const std::string &when);

private:
    void call(const char *primitive, const std::vector<Oop> &arguments, const std::string &when,
              const std::function<std::string()> &reason);

    LoadedModule plugin_;
    Vm vm_;
    Oop receiver_;
};

}  // namespace qtp::render

#endif
