// One timed run of a benchmark case (qtp-web-cases bench).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "loaded_module.h"
#include "vm.h"

namespace qtp::cases {

using qtp::LoadedModule;
using qtp::Oop;
using qtp::Vm;

// One timed run of a benchmark case, on a fresh thread (random state 1) as
// the node benchmark runs it on a fresh instance: `warm` untimed calls, then
// `calls` timed ones; prints the milliseconds per timed call.
//   bench ripples W H MAXDROPS WARM CALLS | squares W H SIZE WARM CALLS |
//   rounds W H RADIUS SPACING WARM CALLS
int bench(const std::vector<std::string> &a) {
    const LoadedModule &plugin = LoadedModule::shared();
    auto n = [&](size_t i) { return int32_t(std::stol(a.at(i))); };
    double ms = 0;
    std::thread([&] {
        Vm vm;
        if (vm.bind(plugin) != 1) throw std::runtime_error("setInterpreter refused");
        const int32_t w = n(1), h = n(2);
        const size_t cells = size_t(w) * h;
        std::vector<uint32_t> picture(cells);
        for (size_t i = 0; i < cells; ++i) picture[i] = uint32_t(i * 2654435761u);
        const Oop src = vm.words(picture), dst = vm.words(cells);
        std::vector<Oop> args = {src, dst, Vm::integer(w)};
        const char *primitive;
        int32_t warm = 0, calls;
        if (a[0] == "ripples") {
            primitive = "primitiveWaterRipples1";
            args.push_back(Vm::integer(n(3))), args.push_back(vm.words(cells)), args.push_back(vm.words(cells));
            warm = n(4), calls = n(5);
        } else if (a[0] == "squares") {
            primitive = "primitivePointillize", args.push_back(Vm::integer(n(3)));
            warm = n(4), calls = n(5);
        } else {
            primitive = "primitivePointillize2Params", args.push_back(Vm::integer(n(3)));
            args.push_back(Vm::integer(n(4))), warm = n(5), calls = n(6);
        }
        LoadedModule::Primitive fn = plugin.primitive(primitive);
        auto once = [&] {  // the call as the wasm host makes it: the stack pushed, the primitive run
            vm.push(Vm::integer(0));
            for (Oop o : args) vm.push(o);
            fn();
            vm.stack.clear();
        };
        for (int32_t k = 0; k < warm; ++k) once();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t k = 0; k < calls; ++k) once();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / calls;
    }).join();
    std::printf("%.6f\n", ms);
    return 0;
}

}  // namespace qtp::cases
