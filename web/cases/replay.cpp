// A page's calls replayed natively (qtp-web-cases run).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "loaded_module.h"
#include "vm.h"

namespace qtp::cases {

namespace {

using qtp::CallResult;
using qtp::LoadedModule;
using qtp::Oop;
using qtp::Vm;

// Reads exactly count * 4 bytes in the host's byte order: a 23 by 17 picture needs 1564. A shorter
// or absent file leaves the stream failed and throws, while bytes past that length are ignored.
std::vector<uint32_t> readWords(const std::string &path, size_t count) {
    std::vector<uint32_t> w(count);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char *>(w.data()), std::streamsize(count * 4));
    if (!f) throw std::runtime_error("cannot read " + std::to_string(count) + " words from " + path);
    return w;
}

// A splash written by hand into the heights between frames: the module's
// own splash footprint and values (strength x (1 - q / 25) in double
// precision, stored in single precision) at every cell of the splash area
// within 4 of (cx, cy), its centre excepted. web/host.js does the same.
void splash(uint32_t *heights, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t strength) {
    // Offsets up to 4 are enough because the test below keeps q under 25; the farthest cells kept,
    // such as (4, 2), have q = 20.
    for (int32_t ox = -4; ox <= 4; ++ox)
        for (int32_t oy = -4; oy <= 4; ++oy) {
            const int32_t q = ox * ox + oy * oy, px = cx + ox, py = cy + oy;
            // This check must come before the write, as it keeps the index inside the buffer.
            // Column 0 and row 0 are left out but the last column and row are not, so a width of
            // 10 allows px from 1 to 9.
            if (q == 0 || q >= 25 || px <= 0 || py <= 0 || px >= width || py >= height) continue;
            // At strength 100, the cell three columns away has q = 9 and gets 100 * 0.64 = 64.
            const float v = static_cast<float>(strength * (1.0 - q / 25.0));
            // The buffer is typed as integer words but holds floats, so the bits are copied; a
            // plain assignment would convert 0.5 to 0.
            std::memcpy(&heights[size_t(px) + size_t(py) * size_t(width)], &v, 4);
        }
}

}  // namespace

// The page's calls, replayed on a fresh thread (random state 1).
int replay(const std::string &request, const std::string &out) {
    const LoadedModule &plugin = LoadedModule::shared();
    // Written by the thread and read only after join, so it needs no lock.
    int status = 0;
    std::thread([&] {
        Vm vm;
        if (vm.bind(plugin) != 1) throw std::runtime_error("setInterpreter refused");
        std::ifstream in(request);
        std::ofstream f(out, std::ios::binary);
        const auto write = [&](Oop words) {
            const std::vector<uint32_t> v = vm.wordsOf(words);
            f.write(reinterpret_cast<const char *>(v.data()), std::streamsize(v.size() * 4));
        };
        std::string line, what;
        int32_t w = 0, h = 0;
        // These handles last from line to line, so a "picture" step has to come before any step
        // that uses them, and a later one replaces all four along with w and h.
        Oop src = 0, dst = 0, prev = 0, cur = 0;
        bool written = false;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            s >> what;
            if (what == "picture") {
                std::string file;
                s >> w >> h >> file;
                src = vm.words(readWords(file, size_t(w) * h));
                dst = vm.words(size_t(w) * h);
                prev = vm.words(size_t(w) * h);
                cur = vm.words(size_t(w) * h);
            } else if (what == "blank") {  // the destination all one word
                uint32_t word;
                // The word is read as hex. The stream belongs to this line alone, so the setting
                // doesn't reach the decimal numbers of later steps.
                s >> std::hex >> word;
                vm.setWords(dst, std::vector<uint32_t>(size_t(w) * h, word));
            } else if (what == "copy") {  // the destination a copy of the picture
                vm.setWords(dst, vm.wordsOf(src));
            } else if (what == "write") {
                write(dst);
                written = true;
            } else if (what == "splash") {
                int32_t x = 0, y = 0, strength = 0;
                s >> x >> y >> strength;
                // Goes straight into the buffer that the next "ripples" step passes as its fifth
                // argument, without a call to the module.
                splash(vm.wordData(prev), w, h, x, y, strength);
            } else {
                // A line that leaves out the count keeps times at 1: "squares 5" makes one call
                // and "squares 5 3" makes three.
                int32_t a = 0, b = 0, times = 1;
                // The three arguments all the effects share; each branch appends its own after
                // them, in the order the primitive takes them.
                std::vector<Oop> args = {src, dst, Vm::integer(w)};
                const char *primitive;
                if (what == "squares") {
                    s >> a >> times, primitive = "primitivePointillize", args.push_back(Vm::integer(a));
                } else if (what == "rounds") {
                    s >> a >> b >> times, primitive = "primitivePointillize2Params";
                    args.push_back(Vm::integer(a)), args.push_back(Vm::integer(b));
                } else if (what == "ripples") {
                    s >> a >> times, primitive = "primitiveWaterRipples1";
                    args.push_back(Vm::integer(a)), args.push_back(prev), args.push_back(cur);
                } else {
                    throw std::runtime_error("unknown step: " + line);
                }
                for (int32_t k = 0; k < times; ++k) {
                    const CallResult r = vm.call(plugin, primitive, Vm::integer(0), args);
                    vm.stack.clear();
                    if (r.failed || !r.violations.empty()) throw std::runtime_error("call failed: " + line);
                }
            }
        }
        // With no "write" step, OUT gets the destination once, here; otherwise it holds just what
        // those steps appended.
        if (!written) write(dst);
        status = f.good() ? 0 : 1;
    }).join();
    return status;
}

}  // namespace qtp::cases
