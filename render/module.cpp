/*
 * Runs the plugin's effects through a host VM and turns whatever goes wrong into an Error a user
 * can act on. The constructor loads and binds the library; the effect methods then pass buffers
 * from the VM's object memory to one private method, call. Arguments are not checked beforehand:
 * each effect hands over a function that works out the likely reason, and it runs only once the
 * module has failed the call.
 */
#include "module.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "error.h"
#include "model.h"
#include "paths.h"
#include "primitives.h"

namespace qtp::render {

namespace {

using model::Primitive;

const char *exportName(Primitive p) { return model::signature(p).name; }
const char *argName(Primitive p, size_t i) { return model::signature(p).args[i].name; }

std::string dims(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Why the module refuses a dot placement that would never end: no draw
// reaches kDrawLimit, so the loops end only when every dimension of a
// picture at least 3 by 3 is at most kDrawLimit + stride.
std::string dotPlacementReason(int32_t width, int32_t height, int64_t stride, const char *factor) {
    if (!model::placementEndless(width, height, stride)) return "";
    const std::string limit = std::to_string(model::kDrawLimit);
    if (stride <= 0)
        return std::string(factor) + " is not positive, so the dot placement would never step past the picture";
    const int64_t reach = model::kDrawLimit + stride;
    const int64_t longest = width > height ? width : height;
    // Rounds up to the smallest factor whose stride of 8 x factor covers what lies past the limit:
    // a side 20 pixels over gives (20 + 7) / 8 = 3, a stride of 24, where 2 would give only 16.
    const int64_t need = (longest - model::kDrawLimit + 7) / 8;
    return "a " + dims(width, height) + " picture is more than " + limit + " + 8 x " + factor + " = " +
           std::to_string(reach) + " pixels " + (width > reach ? "wide" : "high") + ": dot centres are drawn below " +
           limit + ", so the dot placement would never end" + " (use --" + factor + " " + std::to_string(need) +
           " or more, or a smaller picture)";
}

// What every effect checks first: the source and destination sizes, then a
// width to divide by. Arguments 0, 1 and 2 of each effect.
std::string commonReason(Primitive p, Vm &vm, Oop src, Oop dst, int32_t width) {
    if (vm.sizeOf(src) != vm.sizeOf(dst))
        return std::string(argName(p, 0)) + " has " + std::to_string(vm.sizeOf(src)) + " words and " + argName(p, 1) +
               " " + std::to_string(vm.sizeOf(dst));
    // Callers divide by the width only after this returned an empty string.
    if (width == 0) return std::string(argName(p, 2)) + " is 0";
    return "";
}

// The folder this program's file is in, or "" when that cannot be told.
std::string folderOfExe() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure, -1, gives the empty answer.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? folderOf(std::string(buf, size_t(n))) : "";
}

}  // namespace

std::string findModule() {
    // A variable set to an empty string counts as unset. A path from it is returned without
    // looking for the file, so a wrong one ends in the constructor's Error and not in another
    // library being loaded quietly.
    if (const char *env = std::getenv("QTP_PLUGIN"); env && *env) return env;
#ifdef QTP_RENDER_INSTALLED_MODULE
    // An installed copy sits at a fixed place relative to the program.
    const std::string dir = folderOfExe();
    if (!dir.empty()) {
        const std::string installed = dir + "/" + QTP_RENDER_INSTALLED_MODULE;
        if (::access(installed.c_str(), R_OK) == 0) return installed;
    }
#endif
    return qtp::LoadedModule::defaultPath();
}

// The try covers the member initialisers too, so a library that fails to load is caught below as
// well. By then the members are gone: the handlers may use path, but not plugin_ or vm_.
Module::Module(const std::string &path) try : plugin_(path) {
    const int answer = vm_.bind(plugin_);
    if (answer != 1)
        throw Error(path + ": the module refused the interpreter proxy (setInterpreter answered " +
                    std::to_string(answer) + ")");
    receiver_ = vm_.pointers(0);
} catch (const Error &) {
    throw;
} catch (const std::exception &e) {
    throw Error(e.what());  // the host's message names the file and the loader's reason
}

Oop Module::pixels(const uint32_t *words, size_t count) {
    const Oop oop = vm_.words(count);
    // memcpy must not be given a null pointer even for 0 bytes, so an empty array skips the copy.
    if (count) std::memcpy(vm_.wordData(oop), words, count * 4);
    return oop;
}

Oop Module::pixels(size_t count, uint32_t fill) { return vm_.words(count, fill); }

Oop Module::heights(size_t count) { return vm_.words(count, 0); }  // the bits of 0.0f

void Module::call(const char *primitive, const std::vector<Oop> &arguments, const std::string &when,
                  const std::function<std::string()> &reason) {
    if (!plugin_.symbol(primitive)) throw Error(path() + ": the module exports no " + primitive);
    const CallResult r = vm_.call(plugin_, primitive, receiver_, arguments);
    // The depth is read before the stack is emptied, and the stack is emptied before any throw
    // below, so that a failed call leaves nothing behind for the next one.
    const size_t depth = vm_.stack.size();
    vm_.stack.clear();
    // Violations outrank the success flag: they are reported whether or not the call also failed.
    if (!r.violations.empty()) {
        std::string all;
        for (const std::string &v : r.violations) all += (all.empty() ? "" : "; ") + v;
        throw Error(std::string(primitive) + " broke the plugin protocol on " + when + ": " + all);
    }
    if (r.failed) {
        // Worked out only now, so a successful call pays nothing for it. An empty answer means
        // that the checks found no fault in the arguments.
        std::string why = reason();
        if (why.empty()) why = "the module refused arguments that look valid";
        throw Error(std::string(primitive) + " failed on " + when + ": " + why);
    }
    // A successful effect pops its arguments and leaves the receiver as the answer.
    if (depth != 1)
        throw Error(std::string(primitive) + " broke the plugin protocol on " + when + ": it left " +
                    std::to_string(depth) + " stack entries where the answer alone belongs");
}

void Module::pointillize(Oop src, Oop dst, int32_t width, int32_t dotSize, const std::string &when) {
    const Primitive p = Primitive::Square;
    call(exportName(p), {src, dst, Vm::integer(width), Vm::integer(dotSize)}, when, [&] {
        // The height below is the word count over the width, 153600 / 480 = 320 for instance.
        std::string why = commonReason(p, vm_, src, dst, width);
        if (why.empty())
            why = dotPlacementReason(width, int32_t(int64_t(vm_.sizeOf(src)) / width),
                                     model::DotCall{model::DotShape::Square, dotSize, 0}.stride(), argName(p, 3));
        return why;
    });
}

void Module::pointillize2Params(Oop src, Oop dst, int32_t width, int32_t radius, int32_t spacing,
                                const std::string &when) {
    const Primitive p = Primitive::Round;
    // The reason names spacing, argument 4, as the factor to raise, and not the radius.
    call(exportName(p), {src, dst, Vm::integer(width), Vm::integer(radius), Vm::integer(spacing)}, when, [&] {
        std::string why = commonReason(p, vm_, src, dst, width);
        if (why.empty())
            why = dotPlacementReason(width, int32_t(int64_t(vm_.sizeOf(src)) / width),
                                     model::DotCall{model::DotShape::Round, radius, spacing}.stride(), argName(p, 4));
        return why;
    });
}

void Module::waterRipples1(Oop src, Oop dst, int32_t width, int32_t maxDrops, Oop previous, Oop current,
                           const std::string &when) {
    const Primitive p = Primitive::Ripples;
    call(exportName(p), {src, dst, Vm::integer(width), Vm::integer(maxDrops), previous, current}, when, [&] {
        std::string why = commonReason(p, vm_, src, dst, width);
        if (!why.empty()) return why;
        if (maxDrops == 0) return std::string(argName(p, 3)) + " is 0";
        // Counts whole rows only: 1000 words at width 480 make 2 rows, 960 cells. The height
        // buffers may be larger than that but not smaller.
        const size_t cells = vm_.sizeOf(src) / size_t(width) * size_t(width);
        if (vm_.sizeOf(previous) < cells || vm_.sizeOf(current) < cells)
            return std::string(argName(p, 4)) + " and " + argName(p, 5) + " hold " +
                   std::to_string(vm_.sizeOf(previous)) + " and " + std::to_string(vm_.sizeOf(current)) +
                   " floats where the picture has " + std::to_string(cells) + " pixels";
        return std::string();
    });
}

}  // namespace qtp::render
